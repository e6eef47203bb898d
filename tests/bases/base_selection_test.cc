#include "bases/base_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "../menus/menu_fixture.h"

namespace tarq {
namespace {

// Topics A and B; base A4 is above the caller's level.
class BaseSelection : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    menu_test::add_two_topics(conf_);
    publish();
  }
};

TEST_F(BaseSelection, StepBase) {
  struct Case {
    const char* name;
    int current;
    int direction;
    int expected;
  };
  const Case cases[] = {
      {"next from first", 0, +1, 1},
      {"next wraps", 3, +1, 0},
      {"previous wraps", 0, -1, 3},
      {"previous from inaccessible base", 4, -1, 1},
      {"next from inaccessible base", 4, +1, 0},
      {"base of another topic", 2, +1, 0},
  };
  ctx().place.current_group = 'A';
  for (const Case& c : cases) {
    ctx().place.current_base = c.current;
    step_base(ctx(), c.direction);
    EXPECT_EQ(ctx().place.current_base, c.expected) << c.name;
    EXPECT_EQ(ctx().place.last_base_per_group[0], c.expected) << c.name;
  }
}

TEST_F(BaseSelection, EnterTopicRemembersBases) {
  ctx().place.last_base_per_group[0] = 3;
  enter_topic(ctx(), 'A');
  EXPECT_EQ(ctx().place.current_base, 3);
  enter_topic(ctx(), 'B');
  EXPECT_EQ(ctx().place.current_base, 2) << "nothing remembered: first base";
  ctx().place.last_base_per_group[0] = 4;  // no longer accessible
  enter_topic(ctx(), 'A');
  EXPECT_EQ(ctx().place.current_base, 0);
  enter_topic(ctx(), 'Z');
  EXPECT_EQ(ctx().place.current_group, 'A') << "an unknown topic changes nothing";
}

TEST_F(BaseSelection, PickMenuTopic) {
  struct Case {
    const char* what;
    std::string menu_topics;
    char group;
    int base;
    char expected_group;
    int expected_base;
  };
  const Case cases[] = {
      {"current topic offered, base readable: kept", "AB", 'A', 3, 'A', 3},
      {"current topic offered, base not readable: entered again", "AB", 'A', 4, 'A', 0},
      {"current topic not offered: the first offered", "B", 'A', 1, 'B', 2},
      {"unknown letters are skipped", "ZB", 0, -1, 'B', 2},
      {"no known letter: nothing changes", "Z", 'A', 1, 'A', 1},
  };
  for (const Case& c : cases) {
    ctx().place.last_base_per_group = {};
    ctx().place.current_group = c.group;
    ctx().place.current_base = c.base;
    pick_menu_topic(ctx(), c.menu_topics);
    EXPECT_EQ(ctx().place.current_group, c.expected_group) << c.what;
    EXPECT_EQ(ctx().place.current_base, c.expected_base) << c.what;
  }
}

}  // namespace
}  // namespace tarq
