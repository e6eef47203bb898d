#include "menus/fb_file.h"

#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"

namespace tarq {
namespace {

using menu_test::write_file;

TEST(FbParse, HeaderLinesAndEntries) {
  FunctionBlock fb;
  parse_function_block("  MAINSCREEN  \r\nAB \t\r\n"
                       "; a comment\r\n"
                       "   ' another\r\n"
                       "\r\n"
                       "a 10 1 who\r\n"
                       "  rn\t20   2   ^read new   \r\n"
                       "X 5\r\n"
                       "Q 1 5\n",
                       "main", fb);
  EXPECT_EQ(fb.name, "MAIN");
  EXPECT_EQ(fb.display_file, "MAINSCREEN");
  EXPECT_EQ(fb.topics, "AB");
  ASSERT_EQ(fb.entries.size(), 3u) << "comments, blank lines and a two-token line are skipped";
  EXPECT_EQ(fb.entries[0].key, "A");
  EXPECT_EQ(fb.entries[0].security, 10);
  EXPECT_EQ(fb.entries[0].type, 1);
  EXPECT_EQ(fb.entries[0].command, "who");
  EXPECT_EQ(fb.entries[1].key, "RN");
  EXPECT_EQ(fb.entries[1].command, "^read new");
  EXPECT_EQ(fb.entries[2].key, "Q");
  EXPECT_EQ(fb.entries[2].type, kEntryGoto);
  EXPECT_EQ(fb.entries[2].command, "");
}

TEST(FbParse, LimitsAndOddValues) {
  struct Case {
    const char* name;
    std::string line;  // one entry line after the two header lines
    size_t entries;
    std::string key;
    int security;
    int type;
    size_t command_size;
  };
  const std::string long_key(40, 'k');
  const Case cases[] = {
      {"negative numbers kept", "A -5 -1 x", 1, "A", -5, -1, 1},
      {"non-numeric security is 0", "A high 1 x", 1, "A", 0, 1, 1},
      {"digits then junk", "A 12abc 3x cmd", 1, "A", 12, 3, 3},
      {"huge numbers saturate", "A 99999999999999 1 x", 1, "A", 2147483647, 1, 1},
      {"long key is cut, not split", long_key + " 10 1 who", 1, std::string(kFbKeyMax, 'K'), 10, 1, 3},
      {"10 KB command is cut", "A 1 1 " + std::string(10240, 'c'), 1, "A", 1, 1, kFbCommandMax},
      {"unknown type kept", "A 1 77 x", 1, "A", 1, 77, 1},
      {"NUL inside a line ends the line", std::string("A 1 1 who\0 junk", 15), 1, "A", 1, 1, 3},
  };
  for (const Case& c : cases) {
    FunctionBlock fb;
    parse_function_block("M\n\n" + c.line + "\n", "X", fb);
    ASSERT_EQ(fb.entries.size(), c.entries) << c.name;
    EXPECT_EQ(fb.entries[0].key, c.key) << c.name;
    EXPECT_EQ(fb.entries[0].security, c.security) << c.name;
    EXPECT_EQ(fb.entries[0].type, c.type) << c.name;
    EXPECT_EQ(fb.entries[0].command.size(), c.command_size) << c.name;
  }
}

TEST(FbParse, StopsAtEntryLimitAndLeadingNul) {
  std::string text = std::string(100, 'D') + "\n" + std::string(100, 'T') + "\n";
  for (int i = 0; i < 1000; ++i) text += std::to_string(i) + " 1 1 cmd" + std::to_string(i) + "\n";
  FunctionBlock fb;
  parse_function_block(text, std::string(40, 'n'), fb);
  ASSERT_EQ(fb.entries.size(), kFbEntriesMax);
  EXPECT_EQ(fb.entries.back().command, "cmd63");
  EXPECT_EQ(fb.display_file.size(), kFbNameMax);
  EXPECT_EQ(fb.topics.size(), kFbTopicsMax);
  EXPECT_EQ(fb.name.size(), kFbNameMax);

  parse_function_block(std::string("M\n\nA 1 1 a\n\0B 1 1 b\n", 20), "x", fb);
  ASSERT_EQ(fb.entries.size(), 1u);

  // Binary junk never yields more than the limits allow.
  std::string junk;
  for (int i = 0; i < 20000; ++i) {
    int b = (i * 131 + 7) % 256;
    junk += static_cast<char>(b == 0 ? 1 : b);
  }
  parse_function_block(junk, "junk", fb);
  EXPECT_LE(fb.entries.size(), kFbEntriesMax);
  for (const MenuEntry& e : fb.entries) {
    EXPECT_LE(e.key.size(), kFbKeyMax);
    EXPECT_LE(e.command.size(), kFbCommandMax);
  }
}

class FbLoad : public menu_test::MenuSession {};

TEST_F(FbLoad, ScriptsBeforeMainIgnoringCase) {
  write_file(conf_.Main + "/MSG.FB", "MAINCOPY\n\n");
  write_file(conf_.Scripts + "/msg.fb", "SCRIPTSCOPY\n\n");
  write_file(conf_.Main + "/ONLYMAIN.FB", "M\n\nA 1 1 who\n");
  FunctionBlock fb;
  ASSERT_TRUE(load_function_block("Msg", fb));
  EXPECT_EQ(fb.display_file, "SCRIPTSCOPY");
  EXPECT_EQ(fb.name, "MSG");
  ASSERT_TRUE(load_function_block("onlymain", fb));
  EXPECT_EQ(fb.entries.size(), 1u);
  EXPECT_FALSE(load_function_block("NOPE", fb));
  EXPECT_TRUE(fb.entries.empty()) << "a failed load leaves the record clear";
}

}  // namespace
}  // namespace tarq
