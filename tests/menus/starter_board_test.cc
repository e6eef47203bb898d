#include "core/entry/starter_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/strings.h"
#include "menu_fixture.h"
#include "menus/command_table.h"
#include "menus/fb_file.h"

namespace tarq {
namespace {

using menu_test::read_file;
using menu_test::write_file;

std::string starter_folder() { return std::string(TARQ_SOURCE_DIR) + "/starter"; }

class StarterBoard : public menu_test::MenuSession {};

TEST_F(StarterBoard, CopiesOnceAndNeverOverwrites) {
  std::filesystem::remove_all(conf_.Scripts);
  write_file(conf_.Text + "/LOGIN.ASC", "mine");
  int copied = install_starter_board(conf_, starter_folder());
  ASSERT_GT(copied, 0);
  for (const char* fb : {"MAIN.FB", "MESSAGE.FB", "EMAIL.FB", "FILE.FB", "INFO.FB", "SYSOP.FB"})
    EXPECT_TRUE(std::filesystem::exists(conf_.Scripts + "/" + fb)) << fb;
  EXPECT_TRUE(std::filesystem::exists(conf_.Text + "/MAIN.MNU"));
  EXPECT_TRUE(std::filesystem::exists(conf_.Text + "/LOGIN.ANS"));
  EXPECT_EQ(read_file(conf_.Text + "/LOGIN.ASC"), "mine");
  EXPECT_EQ(install_starter_board(conf_, starter_folder()), 0) << "Scripts holds MAIN.FB now";
  EXPECT_EQ(install_starter_board(conf_, dir_ + "/nowhere"), 0);
  std::filesystem::remove(conf_.Scripts + "/MAIN.FB");
  EXPECT_EQ(install_starter_board(conf_, dir_ + "/nowhere"), -1);
}

// Every menu entry of the starter board runs something that exists.
TEST(StarterMenus, BindOnlyWhatExists) {
  for (const auto& e : std::filesystem::directory_iterator(starter_folder())) {
    std::string name = e.path().filename().string();
    if (name.size() < 3 || name.substr(name.size() - 3) != ".FB") continue;
    FunctionBlock fb;
    parse_function_block(read_file(e.path().string()), name.substr(0, name.size() - 3), fb);
    EXPECT_FALSE(fb.entries.empty()) << name;
    EXPECT_TRUE(std::filesystem::exists(starter_folder() + "/" + fb.display_file + ".MNU")) << name;
    for (const MenuEntry& m : fb.entries) {
      std::string command = m.command[0] == '^' ? m.command.substr(1) : m.command;
      if (m.type == kEntryInternal) {
        std::string word = command.substr(0, command.find(' '));
        EXPECT_NE(find_command(word), nullptr) << name << ": " << command;
      } else if (m.type == kEntryGoto) {
        EXPECT_TRUE(command.empty() || std::filesystem::exists(starter_folder() + "/" + command + ".FB"))
            << name << ": " << command;
      } else if (m.type == kEntryScript) {
        EXPECT_TRUE(std::filesystem::exists(starter_folder() + "/" + command + ".V")) << name << ": " << command;
      } else {
        ADD_FAILURE() << name << ": entry type " << m.type;
      }
    }
  }
}

// A starter screen line as a caller sees it: the level it needs ("!NNN" at
// its start, else 0) and its text without heart codes.
struct ScreenLine {
  int level = 0;
  std::string text;
};

std::vector<ScreenLine> screen_lines(const std::string& file) {
  std::vector<ScreenLine> out;
  std::string text = read_file(file);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, (end == std::string::npos ? text.size() : end) - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScreenLine s;
    if (line.size() >= 4 && line[0] == '!') {
      s.level = std::stoi(line.substr(1, 3));
      line.erase(0, 4);
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\003') {
        ++i;  // the colour character
      } else {
        s.text += line[i];
      }
    }
    out.push_back(s);
  }
  return out;
}

// Each screen lists an entry on a line shown exactly to the callers who may
// use it, and fits an 80x24 screen with its prompt and eight lines to spare
// for what a command prints.
TEST(StarterMenus, ScreensShowWhatTheCallerMayUseAndFit) {
  constexpr int kRoomForOutput = 8;
  for (const auto& e : std::filesystem::directory_iterator(starter_folder())) {
    std::string name = e.path().filename().string();
    if (name.size() < 3 || name.substr(name.size() - 3) != ".FB") continue;
    FunctionBlock fb;
    parse_function_block(read_file(e.path().string()), name.substr(0, name.size() - 3), fb);
    const std::vector<ScreenLine> lines = screen_lines(starter_folder() + "/" + fb.display_file + ".MNU");
    const int prompt_rows = 3 + (fb.topics.empty() ? 0 : 2);
    EXPECT_LE(static_cast<int>(lines.size()) + prompt_rows + kRoomForOutput, 24) << name;
    for (const ScreenLine& l : lines) EXPECT_LE(l.text.size(), 79u) << name << ": " << l.text;
    for (const MenuEntry& m : fb.entries) {
      if (m.key[0] == '/') continue;  // typed commands are not listed
      const std::string label = "(" + m.key + ")";
      int found = 0;
      for (const ScreenLine& l : lines) {
        if (l.text.find(label) == std::string::npos) continue;
        ++found;
        EXPECT_EQ(l.level, m.security > 1 ? m.security : 0) << name << ": " << label;
      }
      EXPECT_EQ(found, 1) << name << ": " << label;
    }
  }
}

}  // namespace
}  // namespace tarq
