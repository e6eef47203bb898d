#include "ssh/ssh_server.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(SshLoginNames, NewAndTheConfiguredNamesReachTheLoginPrompt) {
  const struct {
    const char* user;
    const char* names;
    bool login;
  } cases[] = {
      {"new", "", true},          {"NEW", "", true},          {" New ", "", true},
      {"newt", "", false},        {"", "bbs", false},         {"bbs", "bbs guest", true},
      {"GUEST", "bbs,guest", true}, {"gue", "bbs guest", false}, {"bbs guest", "bbs guest", false},
      {"Nell Rowe", "", false},
  };
  for (const auto& k : cases) EXPECT_EQ(is_ssh_login_name(k.user, k.names), k.login) << k.user << "|" << k.names;
}

TEST(SshUserName, PrintableAndCutAsTheLoginPromptTakesIt) {
  const struct {
    const char* sent;
    std::string name;
  } cases[] = {
      {"Nell Rowe", "Nell Rowe"},
      {"evil\n12:00 SysOp logged on", "evil12:00 SysOp logged on"},
      {"tab\tand\x7f\x1b[2J", "taband[2J"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {nullptr, ""},
      {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(ssh_user_name(k.sent), k.name) << (k.sent ? k.sent : "(null)");
  EXPECT_EQ(ssh_user_name(std::string(60, 'x').c_str()), std::string(40, 'x'));
}

TEST(SshHandshakeSlots, BoundedInTotalAndPerAddress) {
  HandshakeSlots slots(3, 2);
  EXPECT_TRUE(slots.take("10.0.0.1"));
  EXPECT_TRUE(slots.take("10.0.0.1"));
  EXPECT_FALSE(slots.take("10.0.0.1"));  // the address has its two
  EXPECT_TRUE(slots.take("10.0.0.2"));
  EXPECT_FALSE(slots.take("10.0.0.3"));  // three in all
  slots.give_back("10.0.0.1");
  EXPECT_TRUE(slots.take("10.0.0.3"));
  slots.give_back("10.0.0.9");  // never taken: changes nothing
  EXPECT_FALSE(slots.take("10.0.0.4"));

  slots.set_limits(10, 0);  // no limit per address
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(slots.take("10.0.0.1")) << i;
  EXPECT_FALSE(slots.take("10.0.0.1"));
}

}  // namespace
}  // namespace tarq
