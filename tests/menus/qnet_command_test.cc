#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "menus/command_table.h"
#include "session/output.h"

namespace tarq::qnet_command_test {

// The sysop's qnet keyword: calls networks on the caller's line, showing each
// step; other callers get nothing at all.
class QnetCommand : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    NetworkDef n;
    n.Name = "LOOPNET";
    n.HubID = "LH";
    n.Transport = 1;
    conf_.Networks = {n};
    publish();
  }
};

TEST_F(QnetCommand, OnlyTheSysopCallsAndSeesEachStep) {
  start([](Context& c) {
    EXPECT_TRUE(run_aux_function(c, "qnet"));
    put_text(c, "after the caller's try\n");
    c.user.security_level = 255;
    EXPECT_TRUE(run_aux_function(c, "qnet"));
    EXPECT_TRUE(run_aux_function(c, "qnet  nosuch"));
    put_text(c, "done\n");
  });
  ASSERT_TRUE(expect("after the caller's try")) << seen_;
  EXPECT_EQ(seen_.substr(0, mark_).find("LOOPNET"), std::string::npos) << seen_;
  EXPECT_TRUE(expect("Calling LOOPNET (Skelmir QWK)...")) << seen_;
  EXPECT_TRUE(expect("  Done: sent 0, received 0")) << seen_;
  EXPECT_TRUE(expect("LOOPNET ")) << seen_;
  EXPECT_TRUE(expect("No QWK network by that name.")) << seen_;
  EXPECT_TRUE(expect("done")) << seen_;
}

}  // namespace tarq::qnet_command_test
