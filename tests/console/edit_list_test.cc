#include "console/edit_list.h"

#include <gtest/gtest.h>

#include "console/config_forms.h"
#include "core/util/paths.h"
#include "editor_fixture.h"

namespace tarq::console_test {
namespace {

constexpr const char* kListPrompt = "Q)uit: ";

std::vector<EventDef> events(int n) {
  std::vector<EventDef> t;
  for (int i = 1; i <= n; ++i) t.push_back({"01:00", "E" + std::to_string(i)});
  return t;
}

std::string commands(const std::vector<EventDef>& t) {
  std::string s;
  for (const EventDef& e : t) s += e.Command + " ";
  return s;
}

struct ListCase {
  const char* name;
  std::vector<std::string> steps;  // each typed after the next list prompt
  std::string after;
  int changes;
};

class EditListChange : public EditorSession, public ::testing::WithParamInterface<ListCase> {};

TEST_P(EditListChange, ReordersTheTable) {
  std::vector<EventDef> table = events(5);
  int changes = -1;
  run([&](Context& c) { changes = edit_list(c, event_list(), table); });
  for (const std::string& keys : GetParam().steps) answer(kListPrompt, keys);
  answer(kListPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(commands(table), GetParam().after);
  EXPECT_EQ(changes, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, EditListChange,
    ::testing::Values(ListCase{"DeleteSecond", {"D2\ry"}, "E1 E3 E4 E5 ", 1},
                      ListCase{"DeleteAnsweredNo", {"D2\rn"}, "E1 E2 E3 E4 E5 ", 0},
                      ListCase{"DeleteOutOfRange", {"D9\r"}, "E1 E2 E3 E4 E5 ", 0},
                      ListCase{"MoveFirstToThird", {"M1\r3\r"}, "E2 E3 E1 E4 E5 ", 1},
                      ListCase{"MoveLastToFirst", {"M5\r1\r"}, "E5 E1 E2 E3 E4 ", 1},
                      ListCase{"MoveToNowhere", {"M1\r0\r"}, "E1 E2 E3 E4 E5 ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorSession, ListRefusesEntriesBeyondItsCapacity) {
  std::vector<EventDef> table = events(2);
  ListDesc<EventDef> d = event_list();
  d.capacity = 2;
  run([&](Context& c) { edit_list(c, d, table); });
  answer(kListPrompt, "A");
  ASSERT_TRUE(expect("List is full."));
  type(" ");
  answer(kListPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(table.size(), 2u);
}

TEST_F(EditorSession, AddedEntryGetsItsDefaultsAndOpensItsForm) {
  std::vector<EventDef> table = events(1);
  run([&](Context& c) { edit_list(c, event_list(), table); });
  answer(kListPrompt, "A");
  answer("Q to return: ", "Q");
  answer(kListPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].Time, "04:00");
  EXPECT_EQ(table[1].Command, "KCLEANDB");
}

TEST_F(EditorSession, ListPagesFifteenEntries) {
  std::vector<EventDef> table = events(20);
  run([&](Context& c) { edit_list(c, event_list(), table); });
  ASSERT_TRUE(expect(kListPrompt));
  std::string first = seen_;
  EXPECT_NE(first.find(" 15. 01:00  E15"), std::string::npos);
  EXPECT_EQ(first.find("E16"), std::string::npos);
  type("N");
  ASSERT_TRUE(expect(kListPrompt));
  std::string second = drain();
  second = seen_.substr(first.size());
  EXPECT_NE(second.find(" 20. 01:00  E20"), std::string::npos);
  EXPECT_EQ(second.find("E15"), std::string::npos);
  type("N");  // no page after the last
  ASSERT_TRUE(expect(kListPrompt));
  type("Q");
  ASSERT_TRUE(wait_returned());
}

TEST_F(EditorSession, DatabaseListsShowTheirKindAndAddIntoIt) {
  Config c;
  config_set_defaults(c);
  c.Topics = {{'A', 'M', "Main"}, {'C', 'O', "Games"}};  // no file group
  c.Bases.clear();
  BaseDef b;
  set_entry_defaults(b);
  b.File = "BASE2";
  b.Group = 'A';
  c.Bases.push_back(b);
  b.File = "SCORES";
  b.Group = 'C';
  c.Bases.push_back(b);
  b.File = "LOST";
  b.Group = 'Q';  // no such group: counts as a message base
  c.Bases.push_back(b);

  std::string shown;
  run([&](Context& ctx) { edit_list(ctx, base_list(c, 'M'), c.Bases); });
  ASSERT_TRUE(expect(kListPrompt));
  shown = seen_;
  type("Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_NE(shown.find("BASE2"), std::string::npos);
  EXPECT_NE(shown.find("LOST"), std::string::npos);
  EXPECT_EQ(shown.find("SCORES"), std::string::npos);

  // A file base with no file group goes to group A; its name must not take
  // the store of an existing base.
  ListDesc<BaseDef> files = base_list(c, 'F');
  BaseDef added;
  files.init(added, c.Bases);
  EXPECT_EQ(added.Group, 'A');
  EXPECT_EQ(added.File, "BASE4");
  EXPECT_EQ(added.Path, join_path(program_dir(), "FILES/BASE4"));
  c.Bases.push_back(b);
  files.init(added, c.Bases);
  EXPECT_EQ(added.File, "BASE5");  // the number follows the count
}

TEST(MoveEntry, KeepsEveryEntry) {
  struct Case {
    size_t from, to;
    std::vector<int> after;
  } cases[] = {{0, 2, {2, 3, 1, 4}}, {3, 0, {4, 1, 2, 3}}, {1, 1, {1, 2, 3, 4}}, {0, 9, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    std::vector<int> t{1, 2, 3, 4};
    move_entry(t, c.from, c.to);
    EXPECT_EQ(t, c.after) << c.from << "->" << c.to;
  }
}

}  // namespace
}  // namespace tarq::console_test
