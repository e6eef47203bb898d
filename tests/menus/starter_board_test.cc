#include "core/entry/starter_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  EXPECT_TRUE(std::filesystem::exists(conf_.Text + "/MAIN.ANS"));
  EXPECT_TRUE(std::filesystem::exists(conf_.Text + "/MAIN.ASC"));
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
    EXPECT_TRUE(std::filesystem::exists(starter_folder() + "/" + fb.display_file + ".ASC")) << name;
    EXPECT_TRUE(std::filesystem::exists(starter_folder() + "/" + fb.display_file + ".ANS")) << name;
    for (const MenuEntry& m : fb.entries) {
      std::string command = m.command[0] == '^' ? m.command.substr(1) : m.command;
      if (m.type == kEntryInternal) {
        std::string word = command.substr(0, command.find(' '));
        EXPECT_NE(find_command(word), nullptr) << name << ": " << command;
      } else if (m.type == kEntryGoto) {
        EXPECT_TRUE(command.empty() || std::filesystem::exists(starter_folder() + "/" + command + ".FB"))
            << name << ": " << command;
      } else {
        ADD_FAILURE() << name << ": entry type " << m.type;
      }
    }
  }
}

}  // namespace
}  // namespace tarq
