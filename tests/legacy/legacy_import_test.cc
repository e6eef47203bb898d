#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "legacy/legacy_import.h"
#include "legacy/legacy_report.h"
#include "legacy_install.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace tarq::legacy_import_test {
namespace {

namespace fs = std::filesystem;
using namespace legacy_fixture;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh board (the program directory, with the default folders) and a
// folder for the predecessor's installation beside it.
class LegacyImport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarq-legacy-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    board = root + "/board";
    legacy = root + "/old";
    fs::create_directories(board);
    fs::create_directories(legacy);
    set_program_dir(board);
    config_set_defaults(c);
    fs::create_directories(c.Data);
    file_lock_init(c.Data);
    config_publish(c);
  }
  void TearDown() override { fs::remove_all(root); }

  // The board's first account and a deleted slot after it, as a board in use has them.
  void add_board_users() {
    UserRecord sysop;
    new_user_defaults(sysop);
    sysop.handle = "SysOp";
    ASSERT_TRUE(set_password(sysop, "first"));
    ASSERT_EQ(append_user(sysop), 1);
    UserRecord gone;
    new_user_defaults(gone);
    gone.handle = "Gone";
    ASSERT_EQ(append_user(gone), 2);
    gone.handle.clear();
    ASSERT_EQ(save_user(gone), 0);
  }

  std::vector<UserRecord> users() const {
    std::vector<UserRecord> out;
    for (int n = 1; n <= user_count(); ++n) {
      UserRecord r;
      if (load_user(n, r) == 0) out.push_back(r);
    }
    return out;
  }

  std::string root, board, legacy;
  Config c;
};

TEST_F(LegacyImport, SampleInstallationBecomesTheBoard) {
  write_sample_install(legacy);
  add_board_users();
  LegacyImportResult r = legacy_import(legacy, true, c);

  EXPECT_EQ(r.config_files, 4);  // MAIN, DBGROUP, DATABASE, COLOR
  EXPECT_EQ(c.BBSName, "Old Oak BBS");
  EXPECT_EQ(c.SysOp, "Dale Kern");
  EXPECT_EQ(c.PhoneFormat, "(###) ###-####");
  EXPECT_EQ(c.TimeZone, "PST (-0800)");
  EXPECT_EQ(c.Topics, (std::vector<TopicGroup>{{'A', 'M', "General talk"}, {'B', 'F', "Files"}, {'C', 'O', "Other stuff"}}));
  std::vector<std::pair<std::string, std::string>> bases;
  for (const BaseDef& b : c.Bases) bases.emplace_back(b.File, b.Path);
  EXPECT_EQ(bases, (std::vector<std::pair<std::string, std::string>>{{"GENERAL", ""},
                                                                      {"GAMES", board + "/FILES/GAMES"},
                                                                      {"UTILS", board + "/FILES/UTILS"},
                                                                      {"DOTS", board + "/FILES/DOTS"},
                                                                      {"LAST", ""}}));
  Config defaults;
  config_set_defaults(defaults);
  EXPECT_EQ(c.HeartCodes[0], defaults.HeartCodes[0]);
  EXPECT_EQ(c.HeartCodes[1], (HeartColor{1, 4, 2}));
  EXPECT_EQ(c.HeartCodes[2], (HeartColor{0, 7, 1}));
  EXPECT_EQ(c.HeartCodes[3], defaults.HeartCodes[3]);
  EXPECT_EQ(c.Events, (std::vector<EventDef>{{"03:00", "KCLEANDB"}, {"05:15", "backup.sh"}}));
  EXPECT_EQ(c.DLProtocols, (std::vector<ProtocolDef>{{'Z', "Zmodem", "internal", 1, 'Z'},
                                                      {'X', "Xmodem", "internal", 0, 'X'},
                                                      {'E', "External", "sz %f", 1, 0}}));
  EXPECT_EQ(c.ULProtocols, (std::vector<ProtocolDef>{{'Z', "Zmodem", "internal", 1, 'Z'}}));

  // Users: the deleted slot is reused first; every outcome as the sample says.
  const std::vector<ExpectedUser>& expected = sample_users();
  ASSERT_TRUE(r.users_read);
  ASSERT_EQ(r.users.notes.size(), expected.size());
  const char* names[] = {"imported", "no password", "already here", "in use", "not allowed", "write failed"};
  std::vector<std::string> imported;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.users.notes[i].handle, expected[i].handle);
    EXPECT_STREQ(names[static_cast<int>(r.users.notes[i].outcome)], expected[i].outcome) << expected[i].handle;
    if (r.users.notes[i].number > 0) imported.push_back(expected[i].handle);
  }
  std::vector<UserRecord> all = users();
  ASSERT_EQ(all.size(), 1u + imported.size());
  EXPECT_EQ(all[0].handle, "SysOp");
  for (size_t i = 0; i < expected.size(); ++i) {
    const LegacyUserNote& note = r.users.notes[i];
    if (note.number <= 0) continue;
    UserRecord u;
    ASSERT_EQ(load_user(note.number, u), 0);
    EXPECT_EQ(u.handle, expected[i].handle);
    EXPECT_EQ(u.security_level, expected[i].level);
    EXPECT_TRUE(u.password.empty()) << "no clear password is stored";
    if (expected[i].password.empty()) {
      EXPECT_TRUE(u.password_hash.empty());
      EXPECT_FALSE(check_password(u, "anything"));
    } else {
      EXPECT_TRUE(check_password(u, expected[i].password)) << u.handle;
      EXPECT_FALSE(check_password(u, expected[i].password + "x"));
    }
    EXPECT_EQ(u.daily_minutes, u.security_level == 255 ? 999 : c.NewUserTime);
    EXPECT_EQ(u.access_flags, u.security_level == 255 ? (1 << 26) - 1 : 0);
    EXPECT_EQ(u.page_length, 24);  // built on the new-user defaults
  }
  EXPECT_EQ(r.users.notes[0].number, 2);  // Dale Kern into the deleted slot
  UserRecord bea;
  ASSERT_GT(find_user("Bea Ruiz"), 0);
  ASSERT_EQ(load_user(find_user("Bea Ruiz"), bea), 0);
  EXPECT_EQ(bea.real_name, "Bea Ruiz");

  // Files: menus and scripts to Scripts, screens, strings and texts to Text,
  // other settings to Main; the translated and the foreign ones stay behind.
  const std::vector<std::pair<std::string, std::string>> copied{
      {c.Scripts + "/MAIN.FB", legacy + "/MAIN.FB"},       {c.Scripts + "/OAKHELLO.V", legacy + "/V/OAKHELLO.V"},
      {c.Text + "/OAKMAIN.MNU", legacy + "/TXT/OAKMAIN.MNU"}, {c.Text + "/OAK.STR", legacy + "/TXT/oak.str"},
      {c.Text + "/README.TXT", legacy + "/README.TXT"},    {c.Text + "/TRASHCAN.TXT", legacy + "/TXT/TRASHCAN.TXT"},
      {c.Main + "/ZIPCOMNT.TXT", legacy + "/ZIPCOMNT.TXT"}, {c.Main + "/NODES.LST", legacy + "/NODES.LST"},
      {c.Main + "/EVENTS.CFG", legacy + "/DATA/EVENTS.CFG"}, {c.Main + "/COLOR.CFG", legacy + "/DATA/COLOR.CFG"},
  };
  for (const auto& [dest, src] : copied) {
    EXPECT_TRUE(fs::is_regular_file(dest)) << dest;
    EXPECT_EQ(slurp(dest), slurp(src)) << dest;
  }
  for (const char* name : {"MAIN.CFG", "DATABASE.CFG", "DBGROUP.CFG", "CHANNELS.CFG", "MODEMS.CFG", "NOTES.DOC",
                           "USERFILE.DAT"}) {
    EXPECT_FALSE(fs::exists(c.Main + "/" + name)) << name;
  }
  EXPECT_EQ(r.files.copied, static_cast<int>(copied.size()) + 2);  // DOWNLOAD.CFG, UPLOAD.CFG
  EXPECT_TRUE(r.files.refused.empty());
  EXPECT_TRUE(r.files.failed.empty());

  // The report names every user left out, with control bytes made visible.
  std::string report = legacy_summary_line(r, legacy);
  for (const std::string& line : legacy_note_lines(r)) report += line;
  EXPECT_NE(report.find("Imported 4 configuration file(s) and the menus, scripts and text from " + legacy + ".\n"),
            std::string::npos);
  EXPECT_NE(report.find("User SysOp (record 4 of USERFILE.DAT) was not imported: the name is in use"), std::string::npos);
  EXPECT_NE(report.find("User Esc^[[2J (record 7 of USERFILE.DAT) was not imported: the name is not allowed"),
            std::string::npos);
  EXPECT_NE(report.find("User Cy Nopass (record 9 of USERFILE.DAT) was imported without a password"), std::string::npos);
  EXPECT_NE(report.find("Users: 4 imported, 0 already on this board, 6 left out.\n"), std::string::npos);
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

// The users and the configuration an import leaves, in a form two runs can
// be compared by (password hashes are salted anew each time).
struct Outcome {
  std::vector<std::tuple<int, std::string, std::string, int, bool>> users;
  std::string ini;
  bool operator==(const Outcome&) const = default;
};

TEST_F(LegacyImport, ARunAgainAfterAnInterruptionGivesTheSameBoard) {
  write_sample_install(legacy);
  const std::string userfile = slurp(legacy + "/DATA/USERFILE.DAT");
  auto outcome = [&](const Config& cfg) {
    Outcome o;
    for (const UserRecord& u : users())
      o.users.emplace_back(u.number, u.handle, u.real_name, u.security_level, u.password_hash.empty());
    o.ini = config_to_text(cfg);
    return o;
  };

  add_board_users();
  const Config before = c;
  legacy_import(legacy, true, c);
  const Outcome straight = outcome(c);

  // Stopped after k users (the files copied, USERS.DAT as the run left it,
  // TARQ.INI not yet written), then run again whole.
  for (size_t k : {size_t{1}, size_t{3}, size_t{11}}) {
    fs::remove(c.Data + "/USERS.DAT");
    c = before;
    config_publish(c);
    add_board_users();
    write(legacy, "DATA/USERFILE.DAT", userfile.substr(0, std::min(userfile.size(), k * kLegacyUserRecord)));
    legacy_import(legacy, false, c);
    c = before;
    write(legacy, "DATA/USERFILE.DAT", userfile);
    LegacyImportResult again = legacy_import(legacy, true, c);
    EXPECT_EQ(outcome(c), straight) << "interrupted after " << k << " users";
    if (k == 11) {
      // Users an earlier run brought over are not reported as clashes.
      EXPECT_EQ(again.users.imported, 0);
      EXPECT_EQ(again.users.already_here, 4);
    }
  }
  // The passwords the accounts hold are the old ones, whichever run wrote them.
  for (const ExpectedUser& e : sample_users()) {
    if (e.password.empty() || e.outcome != std::string("imported")) continue;
    UserRecord u;
    ASSERT_EQ(load_user(find_user(e.handle), u), 0);
    EXPECT_TRUE(check_password(u, e.password)) << e.handle;
  }
  // A second import onto the imported configuration changes nothing.
  Config twice = c;
  legacy_import(legacy, false, twice);
  EXPECT_EQ(config_to_text(twice), config_to_text(c));
}

TEST_F(LegacyImport, OnlyRegularFilesOfTheFolderAreReadOrCopied) {
  write_sample_install(legacy);
  const std::string outside = root + "/outside.txt";
  std::ofstream(outside) << "not the installation's";
  ASSERT_EQ(mkfifo((legacy + "/PIPE.TXT").c_str(), 0600), 0);
  fs::remove(legacy + "/DATA/UPLOAD.CFG");
  ASSERT_EQ(mkfifo((legacy + "/DATA/UPLOAD.CFG").c_str(), 0600), 0);  // a reader must not wait on it
  fs::create_symlink(outside, legacy + "/LINK.TXT");
  fs::create_symlink("/dev/zero", legacy + "/ZERO.ANS");
  fs::create_symlink("README.TXT", legacy + "/INSIDE.TXT");
  fs::create_symlink("../V/OAKHELLO.V", legacy + "/TXT/ALSO.V");
  // The board's file is a link out of the board: the copy replaces the link,
  // never writes through it.
  const std::string victim = root + "/victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_directories(c.Text);
  fs::create_symlink(victim, c.Text + "/README.TXT");

  const Config before = c;
  LegacyImportResult r = legacy_import(legacy, true, c);

  std::vector<std::string> refused = r.files.refused;
  std::sort(refused.begin(), refused.end());
  // The FIFO in UPLOAD.CFG's place is neither read as settings nor copied.
  EXPECT_EQ(refused, (std::vector<std::string>{legacy + "/DATA/UPLOAD.CFG", legacy + "/LINK.TXT", legacy + "/PIPE.TXT",
                                               legacy + "/ZERO.ANS"}));
  EXPECT_FALSE(fs::exists(c.Text + "/LINK.TXT"));
  EXPECT_FALSE(fs::exists(c.Text + "/PIPE.TXT"));
  EXPECT_FALSE(fs::exists(c.Text + "/ZERO.ANS"));
  EXPECT_EQ(slurp(c.Text + "/INSIDE.TXT"), slurp(legacy + "/README.TXT"));
  EXPECT_EQ(slurp(c.Scripts + "/ALSO.V"), slurp(legacy + "/V/OAKHELLO.V"));
  EXPECT_EQ(c.ULProtocols, before.ULProtocols);
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(c.Text + "/README.TXT"));
  EXPECT_EQ(slurp(c.Text + "/README.TXT"), slurp(legacy + "/README.TXT"));
  std::string notes;
  for (const std::string& line : legacy_note_lines(r)) notes += line;
  EXPECT_NE(notes.find("Not copied: " + legacy + "/PIPE.TXT is not a regular file in the import folder.\n"),
            std::string::npos);
}

TEST_F(LegacyImport, AnInstallationInTheBoardFolderIsNotCopiedOntoItself) {
  // The first-run layout: the predecessor's files in the program directory,
  // whose V, TXT and DATA folders are the board's Scripts, Text and Data.
  write_sample_install(board);
  const std::string menu = slurp(board + "/TXT/OAKMAIN.MNU");
  LegacyImportResult r = legacy_import(board, true, c);
  EXPECT_EQ(r.config_files, 4);
  EXPECT_EQ(slurp(board + "/V/MAIN.FB"), slurp(board + "/MAIN.FB"));
  EXPECT_EQ(slurp(board + "/TXT/OAKMAIN.MNU"), menu);
  EXPECT_EQ(slurp(board + "/TXT/README.TXT"), slurp(board + "/README.TXT"));
  EXPECT_FALSE(fs::exists(board + "/EVENTS.CFG"));  // DATA is the board's own Data folder
  EXPECT_TRUE(r.files.failed.empty());
  EXPECT_TRUE(r.files.refused.empty());
  EXPECT_EQ(r.files.copied, 2);  // MAIN.FB and README.TXT to their folders, nothing in place
  EXPECT_EQ(r.users.imported, 5);  // no board account was there to clash with SysOp
}

TEST_F(LegacyImport, HandlesAreCheckedAsSignupChecksThem) {
  add_board_users();
  c.SysOp = "Dale Kern";
  fs::create_directories(c.Text);
  std::ofstream(c.Text + "/TRASHCAN.TXT") << "bob\r\nspam\r\nabuser\r\n";
  config_publish(c);
  struct Case {
    LegacyUser user;
    LegacyUserOutcome outcome;
  };
  const std::vector<Case> cases{
      {{1, "Dale Kern", "", "RIVET", 255}, LegacyUserOutcome::Imported},  // the sysop's own name, at sysop level
      {{2, "dale kern", "", "OTHER", 254}, LegacyUserOutcome::NameInUse},
      {{3, "Ed Moss", "", "PW", 254}, LegacyUserOutcome::Imported},
      {{4, "Dale Kern", "", "RIVET", 255}, LegacyUserOutcome::AlreadyHere},
      {{5, "Ed Moss", "Ed", "PW", 254}, LegacyUserOutcome::NameInUse},  // another real name: another person
      {{6, "Bob", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{7, "Bobby", "", "PW", 10}, LegacyUserOutcome::Imported},  // short lines forbid only the name itself
      {{8, "Mr Abuser", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{9, "new", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{10, "a@b", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{11, "1", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{12, "Tab\tName", "", "PW", 10}, LegacyUserOutcome::NameNotAllowed},
      {{13, "sysop", "", "PW", 255}, LegacyUserOutcome::NameInUse},
  };
  std::vector<LegacyUser> users;
  for (const Case& k : cases) users.push_back(k.user);
  LegacyUsersResult r = merge_legacy_users(users, slurp(c.Text + "/TRASHCAN.TXT"));
  ASSERT_EQ(r.notes.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(static_cast<int>(r.notes[i].outcome), static_cast<int>(cases[i].outcome)) << cases[i].user.handle;
}

}  // namespace
}  // namespace tarq::legacy_import_test
