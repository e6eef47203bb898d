#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/legacy_config_records.h"
#include "legacy/legacy_user_records.h"
#include "legacy_install.h"

namespace tarq::legacy_records_test {
namespace {

using namespace legacy_fixture;

TEST(LegacyMainCfg, NeedsTheWholeRecordAndTrimsItsFields) {
  EXPECT_FALSE(read_main_cfg(main_cfg("Name", "Sysop", "###", "EST", 159)));
  std::string bytes = main_cfg(" \tOld Oak BBS\t ", "Dale Kern\r\n", "(###) ###-####", "PST (-0800)");
  put(bytes, 40 + 10, std::string("\0garbage", 8));  // text after a NUL is not part of the field
  std::optional<LegacyMain> m = read_main_cfg(bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (LegacyMain{"Old Oak BBS", "Dale Kern", "(###) ###-####", "PST (-0800)"}));
  // A field that fills its width has no NUL and stops at the next field.
  m = read_main_cfg(main_cfg(std::string(40, 'N'), std::string(40, 'S'), "", "") + "tail");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->BBSName, std::string(40, 'N'));
  EXPECT_EQ(m->SysOp, std::string(40, 'S'));
}

TEST(LegacyGroups, TypesLettersAndTheRecordsThatCount) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<TopicGroup> expected;
  };
  const std::string two = group_record('M', 'A', "Talk") + group_record('F', 'B', "Files");
  const std::vector<Case> cases{
      {"empty file", "", {}},
      {"other type letters", group_record('X', 'C', "Misc") + group_record('m', 'D', "lower m"),
       {{'C', 'O', "Misc"}, {'D', 'O', "lower m"}}},
      {"blank and NUL letters skipped", group_record('M', ' ', "x") + group_record('M', '\0', "y") + two,
       {{'A', 'M', "Talk"}, {'B', 'F', "Files"}}},
      {"last record of 66 bytes read", two + group_record('F', 'C', "Cut").substr(0, 66),
       {{'A', 'M', "Talk"}, {'B', 'F', "Files"}, {'C', 'F', "Cut"}}},
      {"last record of 65 bytes not read", two + group_record('F', 'C', "Cut").substr(0, 65),
       {{'A', 'M', "Talk"}, {'B', 'F', "Files"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_dbgroup_cfg(c.bytes), c.expected) << c.what;

  std::string many;
  for (int i = 0; i < 70; ++i) many += group_record('M', static_cast<char>('!' + i), "g");
  std::vector<TopicGroup> groups = read_dbgroup_cfg(many);
  ASSERT_EQ(groups.size(), kMaxTopics);
  EXPECT_EQ(groups.back().ID, static_cast<char>('!' + 63));
}

TEST(LegacyDatabases, RecordsAndTheStemsTheyMayName) {
  const std::string bytes = base_record("general", "", "General Chat", 'A') + base_record("", "C:\\X", "no stem", 'A') +
                            base_record("../ETC", "", "escapes", 'A') + base_record(".HIDDEN", "", "dot", 'A') +
                            base_record("C:", "", "drive", 'A') +
                            base_record("GAMES", "C:\\OLD\\FILES\\GAMES", "", 'B') +
                            base_record("LAST", "", "Last", 'A').substr(0, 76) +
                            base_record("NEVER", "", "cut", 'A').substr(0, 75);
  std::vector<LegacyBase> bases = read_database_cfg(bytes.substr(0, bytes.size() - 75));
  EXPECT_EQ(bases, (std::vector<LegacyBase>{{"GENERAL", "", "General Chat", 'A'},
                                            {"GAMES", "C:\\OLD\\FILES\\GAMES", "", 'B'},
                                            {"LAST", "", "Last", 'A'}}));
  // A record cut inside its group letter is not read.
  EXPECT_EQ(read_database_cfg(base_record("NEVER", "", "cut", 'A').substr(0, 75)).size(), 0u);

  std::string many;
  for (int i = 0; i < 520; ++i) many += base_record("B" + std::to_string(i), "", "n", 'A');
  EXPECT_EQ(read_database_cfg(many).size(), kMaxBases);
}

TEST(LegacyDatabases, FileBasePaths) {
  const std::vector<TopicGroup> topics{{'A', 'M', "Talk"}, {'B', 'F', "Files"}, {'B', 'M', "second B ignored"}};
  struct Case {
    LegacyBase base;
    std::string path;
  };
  const std::vector<Case> cases{
      {{"GAMES", "C:\\OLD\\FILES\\GAMES", "Games", 'A'}, "/bbs/FILES/GAMES"},  // a folder wins over the group
      {{"UTILS", "", "Utilities", 'B'}, "/bbs/FILES/UTILS"},
      {{"CHAT", "", "Chat", 'A'}, ""},
      {{"NOGROUP", "", "No group", 'Z'}, ""},
      {{"TRAIL", "C:\\OLD\\TRAIL\\", "Trailing", 'A'}, "/bbs/FILES/TRAIL"},
      {{"DOTS", "C:\\OLD\\..", "Dots", 'A'}, "/bbs/FILES/DOTS"},
      {{"DRIVE", "D:", "Drive only", 'A'}, "/bbs/FILES/DRIVE"},
      {{"UNIX", "old/files/unix", "Unix", 'A'}, "/bbs/FILES/unix"},
  };
  for (const Case& c : cases) {
    BaseDef b = base_from_legacy(c.base, topics, "/bbs");
    EXPECT_EQ(b.Path, c.path) << c.base.stem;
    EXPECT_EQ(b.File, c.base.stem);
    EXPECT_EQ(b.Name, c.base.name);
    EXPECT_EQ(b.Group, c.base.group);
    EXPECT_EQ(b.ReadSL, 1);
    EXPECT_EQ(b.WriteSL, 10);
    EXPECT_EQ(b.MaxEntries + b.QWK + b.Private + b.AgeLimit, 0);
  }
}

TEST(LegacyColors, WholeEntriesUpToThirtyFive) {
  const std::string two = color_entry(1, 0x0104, 2) + color_entry(0x0100, 15, 9);
  EXPECT_EQ(read_color_cfg(two), (std::vector<HeartColor>{{1, 4, 2}, {0, 7, 1}}));
  EXPECT_EQ(read_color_cfg(two.substr(0, 11)).size(), 1u);
  EXPECT_EQ(read_color_cfg("").size(), 0u);
  std::string many;
  for (int i = 0; i < 40; ++i) many += color_entry(0, i, 0);
  std::vector<HeartColor> colors = read_color_cfg(many);
  ASSERT_EQ(colors.size(), 35u);
  EXPECT_EQ(colors[34].fg, 34 & 7);
}

TEST(LegacyEvents, OnlyTimedCommandsCountAndTheLastCommandMayBeCut) {
  const std::string bytes = event_record("03:00", "KCLEANDB") + event_record("00:00", "never") +
                            event_record("04:30", "") + event_record("05:15", "backup.sh --full").substr(0, 22);
  EXPECT_EQ(read_events_cfg(bytes), (std::vector<EventDef>{{"03:00", "KCLEANDB"}, {"05:15", "backup.sh"}}));
  EXPECT_EQ(read_events_cfg(event_record("05:15", "x").substr(0, 13)).size(), 0u);
  EXPECT_EQ(read_events_cfg(event_record("05:15", "xy").substr(0, 14)), (std::vector<EventDef>{{"05:15", "x"}}));

  // The capacity counts events taken, not records read.
  std::string many = event_record("00:00", "skipped");
  for (int i = 0; i < 50; ++i) many += event_record("01:00", "run " + std::to_string(i));
  std::vector<EventDef> events = read_events_cfg(many);
  ASSERT_EQ(events.size(), kMaxEvents);
  EXPECT_EQ(events.back().Command, "run 47");
}

TEST(LegacyProtocols, KeysBatchCommandsAndTheInternalProgram) {
  struct Case {
    std::string record;
    std::vector<ProtocolDef> expected;
  };
  const std::vector<Case> cases{
      {protocol_record('z', "Zmodem", true, "kxy send -z %f"), {{'Z', "Zmodem", "internal", 1, 'Z'}}},
      {protocol_record('Y', "Ymodem", false, "KXY receive"), {{'Y', "Ymodem", "internal", 0, 'Y'}}},
      {protocol_record('G', "Ymodem-G", true, "Kxy -g"), {{'G', "Ymodem-G", "internal", 1, 'G'}}},
      {protocol_record('E', "External", true, "sz --zmodem %f"), {{'E', "External", "sz --zmodem %f", 1, 0}}},
      {protocol_record('I', "Named so", false, "Internal"), {{'I', "Named so", "internal", 0, 'I'}}},
      {protocol_record(' ', "Blank", false, "x"), {}},
      {protocol_record('\x01', "Control", false, "x"), {}},
      {protocol_record('\x7f', "Delete", false, "x"), {}},
      {protocol_record('C', "Cut", false, "rz --cut").substr(0, 28), {{'C', "Cut", "rz", 0, 0}}},
      {protocol_record('C', "Cut", false, "rz").substr(0, 24), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_protocols_cfg(c.record), c.expected) << c.record.substr(0, 24);

  std::string many;
  for (int i = 0; i < 20; ++i) many += protocol_record(static_cast<char>('A' + i), "p", false, "cmd");
  EXPECT_EQ(read_protocols_cfg(many).size(), kMaxProtocols);
}

TEST(LegacyUsers, RecordsSlotsAndOddBytes) {
  std::string ann = user_record(" Ann Oakes\t", "Ann\x1b[2J Oakes", "maple ", 20);
  put(ann, 11, std::string("\0XYZ", 4));
  const std::string bytes = user_record("Dale Kern", "Dale Kern", "RIVET", 255) + user_record("", "ghost", "BOO", 9) +
                            ann + user_record("Cy", "", "", 0) +
                            user_record("Bea Ruiz", "\x07 Bea", "OWL12345", 50).substr(0, 400);
  EXPECT_EQ(read_userfile(bytes), (std::vector<LegacyUser>{{1, "Dale Kern", "Dale Kern", "RIVET", 255},
                                                           {3, "Ann Oakes", "Ann[2J Oakes", "maple", 20},
                                                           {4, "Cy", "", "", 0},
                                                           {5, "Bea Ruiz", "Bea", "OWL12345", 50}}));
  EXPECT_EQ(read_userfile(user_record("Short", "", "pw", 1).substr(0, 399)).size(), 0u);
  EXPECT_EQ(read_userfile(user_record("Short", "", "pw", 1).substr(0, 400)).size(), 1u);
}

}  // namespace
}  // namespace tarq::legacy_records_test
