#include "menus/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/util/strings.h"
#include "menu_fixture.h"
#include "menus/commands.h"
#include "menus/menu_engine.h"
#include "session/output.h"

namespace tarq {
namespace {

TEST(CommandTable, KeywordsAreLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (const CommandRow& row : command_table()) {
    EXPECT_EQ(std::string(row.keyword), to_lower(row.keyword));
    EXPECT_TRUE(seen.insert(std::string(row.keyword)).second) << row.keyword;
    // A row runs its handler or names the feature that is still to come.
    EXPECT_NE(row.handler == nullptr, row.feature.empty()) << row.keyword;
  }
  // The board's whole vocabulary: every keyword a sysop's menu or script may
  // name finds a row, so none falls through to a script or does nothing.
  for (const char* word :
       {"who",        "sysinfo",      "listcallers",  "oneliners",       "random",       "autopost",
        "account",    "logoff",       "logoffyn",     "pagesysop",       "stack",        "validate",
        "editfile",   "useredit",     "localwfc",     "sendemail",       "feedback",     "reademailto",
        "reademailfrom", "readallemail", "quickmail", "listfiles",       "searchall",    "newfiles",
        "findfiles",  "downloadfile", "remoteupload", "topdownloads",    "reviewfile",   "ratio",
        "dlmasterlist", "setnewfilesscan", "sysopupload", "reviewuploads", "batch",      "setquickscan",
        "readseqmsg", "readnewmsg",   "readnewpersonalmsg", "scanmsg",   "post",         "listbases",
        "selectbase", "choosetopic",  "prevbase",     "nextbase",        "door",         "telecon",
        "irc",        "textfiles",    "listusers",    "security",        "vote",         "checkvote",
        "listnet",    "help",         "sysopcmd",     "clearances",      "timebank",     "kqwk",
        "qwk",        "qnet",         "kconfig",      "maintenance",     "chat",         "cls",
        "sendnotice"}) {
    EXPECT_NE(find_command(word), nullptr) << word;
  }
  EXPECT_EQ(seen.size(), 67u);
  for (const char* word : {"STACK", "Stack", "stack"}) EXPECT_NE(find_command(word), nullptr) << word;
  EXPECT_EQ(find_command("stac"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(CommandTable, StackKeys) {
  struct Case {
    const char* argument;
    std::string keys;
  };
  const Case cases[] = {
      {"\"^M^M\"", "\r\r"},
      {"abc^", "abc^"},
      {"  ^[x  ", "\x1b" "x"},
      {"^m", "\r"},
      {"\"", "\""},
      {"\"a b\"", "a b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(stack_keys(c.argument), c.keys) << c.argument;
  EXPECT_EQ(stack_keys(std::string(600, 'x')).size(), 254u);
}

class Commands : public menu_test::MenuSession {};

TEST_F(Commands, RunAuxFunctionPassesTheRest) {
  EXPECT_FALSE(run_aux_function(ctx(), "nosuch thing"));
  EXPECT_FALSE(run_aux_function(ctx(), ""));
  ctx().output.aborted = 1;
  ASSERT_TRUE(run_aux_function(ctx(), "  STACK   \"^Mhi\"  "));
  EXPECT_EQ(ctx().input.stuffed, "\rhi");
  EXPECT_EQ(ctx().input.stuffed_pos, 0);
  EXPECT_EQ(ctx().output.aborted, 0);
  // A word longer than any keyword never matches by its beginning.
  EXPECT_FALSE(run_aux_function(ctx(), std::string("stack") + std::string(40, 'x')));
}

// A keyword whose feature is not in this build tells the caller so, named
// in a menu entry and as a menu program's word (KQWK) alike.
TEST_F(Commands, FeatureStillToComeSaysSo) {
  const CommandRow* coming = nullptr;
  for (const CommandRow& row : command_table())
    if (!row.handler && !coming) coming = &row;
  if (!coming) GTEST_SKIP() << "every feature of the vocabulary is in this build";
  const std::string line = std::string(coming->feature) + " is not available on this board yet.";
  start([&](Context& c) {
    EXPECT_TRUE(run_aux_function(c, std::string(coming->keyword)));
    if (!find_command("kqwk")->handler) {
      EXPECT_EQ(run_menu_program(c, "KQWK", kEntrySocketProgram), 0);
    }
    put_text(c, "done\n");
  });
  EXPECT_TRUE(expect(line)) << seen_;
  if (!find_command("kqwk")->handler) {
    EXPECT_TRUE(expect("The QWK mail door is not available")) << seen_;
  }
  EXPECT_TRUE(expect("done")) << seen_;
}

TEST_F(Commands, EditfilePath) {
  menu_test::write_file(conf_.Text + "/NOTE.TXT", "t");
  menu_test::write_file(conf_.Main + "/NOTE.TXT", "m");
  menu_test::write_file(conf_.Main + "/ONLY.TXT", "m");
  struct Case {
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"note.txt", conf_.Text + "/NOTE.TXT"},
      {"only.txt", conf_.Main + "/ONLY.TXT"},
      {"NEW.TXT", conf_.Main + "/NEW.TXT"},
      {conf_.Scripts + "/X.V", conf_.Scripts + "/X.V"},
      {"../../etc/passwd", ""},
      {"sub/../../x", ""},
      {"..\\x", ""},
      {"/etc/passwd", ""},
      {dir_ + "/mainly/X", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(editfile_path(c.name), c.path) << c.name;
}

TEST_F(Commands, SysopOnlyCommandsDoNothingForOthers) {
  static std::string edited;
  testing_support::ServicesScope editor(
      [](Services& s) { s.file_editor = [](Context&, const std::string& path) { edited = path; }; });
  const std::string marker = dir_ + "/ran";
  for (int level : {254, 255}) {
    ctx().user.security_level = level;
    edited.clear();
    run_aux_function(ctx(), "editfile note.txt");
    run_aux_function(ctx(), "door touch " + marker);
    EXPECT_EQ(edited.empty(), level < 255) << level;
    EXPECT_EQ(std::filesystem::exists(marker), level == 255) << level;
  }
  EXPECT_EQ(edited, conf_.Main + "/note.txt") << "a new file in Main";
}

TEST_F(Commands, MaintenanceForSysopOnly) {
  start([](Context& c) {
    c.user.security_level = 254;
    run_aux_function(c, "maintenance");
    put_text(c, "between\n");
    c.user.security_level = 255;
    run_aux_function(c, "Maintenance");
  });
  EXPECT_TRUE(expect("Done.\r\n"));
  thread_.join();
  EXPECT_LT(seen_.find("between"), seen_.find("Running maintenance...\r\n")) << seen_;
  EXPECT_EQ(seen_.find("Running"), seen_.rfind("Running")) << seen_;
  EXPECT_NE(log_text().find("Database maintenance complete"), std::string::npos);
}

}  // namespace
}  // namespace tarq
