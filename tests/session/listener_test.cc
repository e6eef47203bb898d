#include "session/listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/context.h"

namespace tarq {
namespace {

// Channels 1-3 of the process-wide table, busy with given addresses.
class PickChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int ch = 1; ch <= 3; ++ch) {
      Context& c = channel_context_create(ch);
      saved_.push_back(c.in_use.load());
      c.in_use = 0;
    }
  }
  void TearDown() override {
    for (int ch = 1; ch <= 3; ++ch) channel_context(ch)->in_use = saved_[ch - 1];
  }
  void occupy(const std::vector<std::string>& addresses) {
    for (int ch = 1; ch <= 3; ++ch) {
      Context& c = *channel_context(ch);
      const std::string& a = addresses[ch - 1];
      set_remote_address(c, a);
      c.in_use = a.empty() ? 0 : 1;
    }
  }
  std::vector<int> saved_;
};

TEST_F(PickChannelTest, LowestFreeChannelAndPerAddressLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> busy;  // address on channels 1-3, "" free
    int nodes;
    int max_per_ip;
    std::string peer;
    int expect;
  };
  const std::string a = "198.51.100.1", b = "2001:db8::5";
  const Case cases[] = {
      {"all free", {"", "", ""}, 3, 0, a, 1},
      {"lowest free", {a, "", ""}, 3, 0, a, 2},
      {"gap is taken first", {a, "", b}, 3, 0, b, 2},
      {"all busy", {a, b, a}, 3, 0, b, kRefusedNoChannel},
      {"only Nodes channels count", {a, b, ""}, 2, 0, b, kRefusedNoChannel},
      {"address at its limit", {a, a, ""}, 3, 2, a, kRefusedPerAddress},
      {"other address still admitted", {a, a, ""}, 3, 2, b, 3},
      {"below the limit", {a, "", ""}, 3, 2, a, 2},
      {"no limit when 0", {a, a, ""}, 3, 0, a, 3},
  };
  for (const Case& tc : cases) {
    occupy(tc.busy);
    EXPECT_EQ(pick_channel(tc.peer, tc.nodes, tc.max_per_ip), tc.expect) << tc.name;
  }
}

}  // namespace
}  // namespace tarq
