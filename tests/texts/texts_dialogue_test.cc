#include <filesystem>
#include <string>

#include "../menus/menu_fixture.h"
#include "texts/help_viewer.h"
#include "texts/sysop_menu.h"
#include "texts/text_sections.h"

namespace tarq::texts_dialogue_test {
namespace {

using menu_test::write_file;

class TextsDialogue : public menu_test::MenuSession {
 protected:
  bool ended() {
    for (int i = 0; i < 300 && !returned_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return returned_;
  }
};

TEST_F(TextsDialogue, HelpFollowsLinksAndEndsOnAMissingFirstScreen) {
  write_file(conf_.Text + "/HELP3.HLP", "Main help: see FILES\n");
  write_file(conf_.Text + "/FILES.TXT", "Files page\n");
  start([](Context& c) { help_viewer(c, 3); });
  ASSERT_TRUE(expect("Main help: see FILES"));
  ASSERT_TRUE(expect("Q)uit: "));
  type("files\r");  // upper-cased: FILES.TXT when there is no FILES.HLP
  ASSERT_TRUE(expect("Files page"));
  ASSERT_TRUE(expect("Q)uit: "));
  type("NOPE\r");
  ASSERT_TRUE(expect("the link, 'NOPE' was not found."));
  ASSERT_TRUE(expect("Returning you to main."));
  ASSERT_TRUE(expect("Main help: see FILES"));
  ASSERT_TRUE(expect("Q)uit: "));
  type("Q\r");
  EXPECT_TRUE(ended());
}

TEST_F(TextsDialogue, AMissingHelpNumberEndsAtOnce) {
  start([](Context& c) { help_viewer(c, 7); });
  ASSERT_TRUE(expect("the link, 'HELP7' was not found."));
  EXPECT_TRUE(ended());
  EXPECT_EQ(seen_.find("Returning you to main."), std::string::npos);
}

TEST_F(TextsDialogue, SectionsAboveTheCallersLevelAreNeitherListedNorCounted) {
  conf_.TextSections = {{"Secret", dir_ + "/secret", 200}, {"Public", dir_ + "/public", 1}};
  publish();
  start([](Context& c) { text_sections(c); });
  ASSERT_TRUE(expect("Section (1-1)"));
  EXPECT_EQ(seen_.find("Secret"), std::string::npos);
  EXPECT_NE(seen_.find("1. Public"), std::string::npos);
  type("1");  // an empty section: its name and "No files.", then the list again
  ASSERT_TRUE(expect("Public"));
  ASSERT_TRUE(expect("No files."));
  ASSERT_TRUE(expect("Section (1-1)"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/public"));  // made when missing
  type("Q");
  EXPECT_TRUE(ended());
}

TEST_F(TextsDialogue, NoSectionForTheCaller) {
  conf_.TextSections = {{"Secret", dir_ + "/secret", 200}};
  publish();
  start([](Context& c) { text_sections(c); });
  ASSERT_TRUE(expect("No text sections available."));
  EXPECT_TRUE(ended());
}

TEST_F(TextsDialogue, SysopMenuIsForTheSysopOnly) {
  start([](Context& c) { sysop_commands(c); });
  EXPECT_TRUE(ended());
  EXPECT_EQ(seen_.find("SysOp Commands"), std::string::npos);
}

TEST_F(TextsDialogue, SysopCannotDisconnectTheirOwnChannel) {
  ctx().user.security_level = 255;
  conf_.Nodes = 8;
  publish();
  ctx().in_use = 1;
  start([](Context& c) { sysop_commands(c); });
  ASSERT_TRUE(expect("Q) Quit"));
  type("K");
  ASSERT_TRUE(expect("Channel: "));
  type("7\r");  // this session's own channel
  ASSERT_TRUE(expect("Q) Quit"));
  EXPECT_EQ(ctx().forced_logoff.load(), 0);
  type("Q");
  EXPECT_TRUE(ended());
}

}  // namespace
}  // namespace tarq::texts_dialogue_test
