#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "texts/help_viewer.h"
#include "texts/network_list.h"
#include "texts/sysop_menu.h"
#include "texts/text_sections.h"

namespace tarq {
namespace {

namespace stdfs = std::filesystem;

struct Folder {
  std::string path;
  Folder() {
    std::string templ = "/tmp/tarq-texts-XXXXXX";
    path = mkdtemp(templ.data()) ? templ : "";
  }
  ~Folder() {
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
  std::string at(const std::string& name) const { return path + "/" + name; }
  void put(const std::string& name, const std::string& content) const {
    stdfs::create_directories(stdfs::path(at(name)).parent_path());
    std::ofstream(at(name), std::ios::binary) << content;
  }
};

// Lines of 100 bytes ("...\n"), numbered, so a tail shows where it starts.
std::string log_lines(int count, char fill = 'x') {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i) + " ";
    line.resize(99, fill);
    text += line + "\n";
  }
  return text;
}

TEST(LogTail, ReadsOnlyTheEndAndStartsAtALineFeed) {
  Folder d;
  struct Case {
    const char* what;
    std::string log;
    std::string expected;
  } cases[] = {
      {"6000 bytes: the whole log", std::string(5999, 'a') + "\n", std::string(5999, 'a') + "\n"},
      {"6001 bytes: from the first line feed at or after byte 1",
       "a\nb" + std::string(5996, 'c') + "\nd", "\nb" + std::string(5996, 'c') + "\nd"},
      {"6001 bytes, the first line feed at byte 1 of the tail", "ab\n" + std::string(5998, 'c'),
       "\n" + std::string(5998, 'c')},
      {"a long log without line feed in its tail", std::string(9000, 'z'), std::string(6000, 'z')},
      {"short log", "one\ntwo\n", "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    d.put("BBS.LOG", c.log);
    EXPECT_EQ(log_tail(d.path), c.expected) << c.what;
  }
  // A long log: the tail holds its last lines only, never its first.
  d.put("BBS.LOG", log_lines(1000));
  std::string tail = log_tail(d.path);
  EXPECT_LE(tail.size(), 6000u);
  EXPECT_EQ(tail.front(), '\n');
  EXPECT_NE(tail.find("\n999 "), std::string::npos);
  EXPECT_EQ(tail.find("\n900 "), std::string::npos);
}

TEST(LogTail, AFreshLogIsPrecededByTheEndOfTheOldOne) {
  Folder d;
  EXPECT_EQ(log_tail(d.path), "");  // no log at all
  d.put("BBS.OLD", log_lines(200, 'o'));
  d.put("BBS.LOG", "199 new\n");
  std::string tail = log_tail(d.path);
  EXPECT_LE(tail.size(), 6000u);
  EXPECT_EQ(tail.substr(tail.size() - 8), "199 new\n");
  EXPECT_NE(tail.find("199 ooo"), std::string::npos);  // the old log's last line
  EXPECT_EQ(tail.find("100 ooo"), std::string::npos);
}

TEST(ReadFileTail, SaysWhetherTheWholeFileCame) {
  Folder d;
  d.put("f", "0123456789");
  bool whole = false;
  EXPECT_EQ(read_file_tail(d.at("f"), 4, &whole).value_or("?"), "6789");
  EXPECT_FALSE(whole);
  EXPECT_EQ(read_file_tail(d.at("f"), 10, &whole).value_or("?"), "0123456789");
  EXPECT_TRUE(whole);
  EXPECT_FALSE(read_file_tail(d.at("missing"), 4).has_value());
  EXPECT_FALSE(read_file_tail(d.path, 4).has_value());  // a folder
}

TEST(HelpLinks, StayInTheHelpFolders) {
  struct Case {
    const char* link;
    bool allowed;
  } cases[] = {
      {"FILES", true},     {"HELP1", true},        {"MY_TOPIC-2", true}, {"", false},
      {"..", false},       {"../TARQ", false},     {"/ETC/PASSWD", false}, {"SUB/PAGE", false},
      {"..\\X", false},    {"C:X", false},         {"A.B", false},       {"A B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(help_link_allowed(c.link), c.allowed) << c.link;
}

TEST(HelpLinks, FindsHlpBeforeTxtAndNothingOutside) {
  Folder d;
  Config c;
  c.Text = d.at("TXT");
  c.Main = d.path;
  config_publish(c);
  d.put("TXT/FILES.TXT", "files as text");
  d.put("TXT/INFO.HLP", "help");
  d.put("TXT/INFO.TXT", "text");
  d.put("MAINONLY.HLP", "in main");
  d.put("SECRET.TXT", "outside");
  EXPECT_EQ(find_help_screen("FILES").value_or(""), d.at("TXT/FILES.TXT"));
  EXPECT_EQ(find_help_screen("INFO").value_or(""), d.at("TXT/INFO.HLP"));
  EXPECT_EQ(find_help_screen("MAINONLY").value_or(""), d.at("MAINONLY.HLP"));
  EXPECT_FALSE(find_help_screen("../SECRET").has_value());
  EXPECT_FALSE(find_help_screen(d.at("SECRET")).has_value());
  EXPECT_FALSE(find_help_screen("NOWHERE").has_value());
  config_publish(Config());
}

TEST(SectionFiles, SortedIgnoringCaseFilesOnlyAtMost200) {
  Folder d;
  d.put("Zeta.txt", "z");
  d.put("readme.txt", "r");
  d.put("Beta.TXT", "b");
  d.put("sub/inner.txt", "folder");
  d.put(std::string(80, 'L'), "long");
  std::vector<std::string> names = section_file_names(d.path);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "Beta.TXT");
  EXPECT_EQ(names[1], std::string(63, 'L'));
  EXPECT_EQ(names[2], "readme.txt");
  EXPECT_EQ(names[3], "Zeta.txt");
  EXPECT_TRUE(section_file_names(d.at("missing")).empty());

  Folder many;
  for (int i = 0; i < 250; ++i) many.put("f" + std::to_string(i), "");
  names = section_file_names(many.path);
  EXPECT_EQ(names.size(), 200u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(NetworkList, LinesSplitAtTheFirstThreeCommas) {
  struct Case {
    const char* line;
    const char* number;
    const char* name;
  } cases[] = {
      {"12,Hub,East Net,extra", "12", "East Net"},
      {"12,Hub,East Net,extra,more", "12", "East Net"},
      {"7,Hub,West Net  \t\r", "7", "West Net"},
      {"3,Hub", "3", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    NetworkEntry e = parse_network_line(c.line);
    EXPECT_EQ(e.number, c.number) << c.line;
    EXPECT_EQ(e.name, c.name) << c.line;
  }
  // Cut at 199 characters before splitting.
  NetworkEntry longer = parse_network_line("1,h," + std::string(300, 'n'));
  EXPECT_EQ(longer.name.size(), 195u);

  NetworkEntry east = parse_network_line("12,Hub,East Net,extra");
  EXPECT_TRUE(network_matches(east, ""));
  EXPECT_TRUE(network_matches(east, "east"));
  EXPECT_FALSE(network_matches(east, "Hub"));
}

}  // namespace
}  // namespace tarq
