#include "console/config_screens.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../session/services_scope.h"
#include "console/config_editor.h"
#include "console/config_forms.h"
#include "editor_fixture.h"
#include "messages/clean_databases.h"
#include "store/record_store.h"

namespace tarq::config_screens_test {
namespace {

namespace fs = std::filesystem;
using console_test::EditorSession;
using console_test::kFormPrompt;

constexpr const char* kMainMenuPrompt = "Exit without saving";

// ---- The automatic file-area set-up --------------------------------------

class AutoSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-autosetup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    tree_ = root_ + "/cdrom";
    for (const char* d : {"Games", "Games!", "2024 Files", "!!!"}) fs::create_directories(tree_ + "/" + d);
    fs::create_directories(root_ + "/elsewhere");
    menu_test::write_file(tree_ + "/readme.txt", "a file, not an area\n");
    ASSERT_EQ(mkfifo((tree_ + "/pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(root_ + "/elsewhere", tree_ + "/outside");  // leads out of the tree
    fs::create_directory_symlink(tree_ + "/Games", tree_ + "/samegames");   // a second way to one folder
    config_set_defaults(conf_);
    conf_.Topics = {{'A', 'M', "Talk"}, {'F', 'F', "Files"}};
    conf_.Bases.clear();
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_, tree_;
  Config conf_;
};

TEST_F(AutoSetup, EachFolderOnceAndNothingOutsideTheTree) {
  AutoSetupResult r = auto_setup_file_bases(conf_, tree_);
  ASSERT_FALSE(r.no_file_group);
  // In name order; the second "Games" gets FD and the count its base will have.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"2024FILE", tree_ + "/2024 Files"}, {"GAMES", tree_ + "/Games"}, {"FD3", tree_ + "/Games!"}};
  EXPECT_EQ(r.added, want);
  ASSERT_EQ(conf_.Bases.size(), 3u);
  const BaseDef& b = conf_.Bases[1];
  EXPECT_EQ(b.Group, 'F');
  EXPECT_EQ(b.Name, "Games");
  EXPECT_EQ(b.ReadSL, 1);
  EXPECT_EQ(b.WriteSL, 255);
  EXPECT_EQ(b.MaxEntries, 0);
  EXPECT_EQ(base_kind(conf_, b), 'F');

  // A second run finds every folder in use already.
  EXPECT_TRUE(auto_setup_file_bases(conf_, tree_).added.empty());
  EXPECT_EQ(conf_.Bases.size(), 3u);
}

TEST_F(AutoSetup, StemsAndRefusals) {
  struct Case {
    const char* name;
    const char* stem;
  } cases[] = {{"Games", "GAMES"}, {"2024 Files", "2024FILE"}, {"a.b-c_d", "ABCD"}, {"!!!", ""},
               {"Verylongname99", "VERYLONG"}};
  for (const Case& c : cases) EXPECT_EQ(stem_of_folder_name(c.name), c.stem) << c.name;

  // A stem taken by an existing base, and FD<count> taken too: the next free number.
  conf_.Bases.resize(2);
  conf_.Bases[0].File = "GAMES";
  conf_.Bases[1].File = "FD3";
  fs::remove_all(tree_ + "/2024 Files");
  fs::remove(tree_ + "/samegames");
  AutoSetupResult r = auto_setup_file_bases(conf_, tree_);
  ASSERT_EQ(r.added.size(), 2u);
  EXPECT_EQ(r.added[0].first, "FD4");  // Games
  EXPECT_EQ(r.added[1].first, "FD5");  // Games!

  Config no_files;
  config_set_defaults(no_files);
  no_files.Topics = {{'A', 'M', "Talk"}};
  const size_t bases = no_files.Bases.size();
  EXPECT_TRUE(auto_setup_file_bases(no_files, tree_).no_file_group);
  EXPECT_EQ(no_files.Bases.size(), bases);
}

// ---- RANDOM.CFG records ---------------------------------------------------

TEST(RandomMessages, RecordsAndDeletion) {
  const std::string one = random_record({"First one", "", "end"});
  ASSERT_EQ(one.size(), kRandomRecord);
  EXPECT_EQ(one.substr(0, 9), "First one");
  EXPECT_EQ(one.substr(140, 3), "end");
  const std::string two = random_record({std::string(80, 'x'), "b", "c"});  // cut at 70
  EXPECT_EQ(two.size(), kRandomRecord);
  EXPECT_EQ(two.substr(0, 71), std::string(70, 'x') + "b");

  const std::string file = one + two + "x";  // 421 bytes: the tail is ignored
  EXPECT_EQ(random_first_lines(file), (std::vector<std::string>{"First one", std::string(70, 'x')}));
  EXPECT_EQ(random_without(file, 1), two);
  EXPECT_EQ(random_without(file, 2), one);
  EXPECT_EQ(random_without(file, 3), one + two);
  EXPECT_TRUE(random_first_lines("short").empty());
}

// ---- Network menu helpers -------------------------------------------------

TEST(NetworkMenu, QwkIdAnswers) {
  struct Case {
    const char* answer;
    bool refused;
    const char* stored;
  } cases[] = {
      {"ab-c", false, "AB-C"}, {"", false, "OLD"},    {"1ABC", true, "OLD"},
      {"a/b", true, "OLD"},    {"a.b", true, "OLD"},  {"nightowl", false, "NIGHTOWL"},
  };
  for (const Case& t : cases) {
    Config c;
    c.QWKName = "OLD";
    EXPECT_EQ(apply_qwk_id(c, t.answer) != nullptr, t.refused) << t.answer;
    EXPECT_EQ(c.QWKName, t.stored) << t.answer;
  }
}

TEST(NetworkMenu, LinkedBasesCountEntriesWithAConference) {
  Config c;
  for (const char* links : {"PYRLMESH=5", " other=2, pyrlmesh=7", "PYRLMESH=0", "PYRLMESHX=3", "", "PYRLMESH"}) {
    BaseDef b;
    b.Networks = links;
    c.Bases.push_back(b);
  }
  EXPECT_EQ(linked_base_count(c, "PYRLMESH"), 2);
  EXPECT_EQ(linked_base_count(c, "OTHER"), 1);
  EXPECT_EQ(linked_base_count(c, "NONE"), 0);
}

// ---- The screens in the editor -------------------------------------------

class ConfigScreensSession : public EditorSession {
 public:
  void SetUp() override {
    EditorSession::SetUp();
    conf_.Topics = {{'A', 'M', "Talk"}, {'F', 'F', "Files"}};
    conf_.Bases.clear();
    FileVersion written;
    ASSERT_EQ(config_save(conf_, &written), 0);
    config_publish(conf_, written);
  }
  void open() {
    run([this](Context& c) { result = config_editor(c); });
  }
  // At the main menu, which shows the unsaved marker.
  void leave_unsaved() {
    type("X");
    answer("Discard changes", "y");
    ASSERT_TRUE(wait_returned());
  }
  int result = -1;
};

TEST_F(ConfigScreensSession, BasesAddedInTheListsAreLiveWithTheirFolders) {
  open();
  answer(kMainMenuPrompt, "3");
  answer("Q) Return", "3");  // File Databases
  answer("Q)uit: ", "A");
  answer(kFormPrompt, "C");  // Files Path
  type(std::string(1, 21) + dir_ + "/files/uploads\r");
  answer(kFormPrompt, "Q");
  answer("Q)uit: ", "Q");
  ASSERT_TRUE(expect("Q) Return"));
  // Usable as soon as its list is left: the running snapshot has it and its folder exists.
  ASSERT_EQ(cfg().Bases.size(), 1u);
  EXPECT_EQ(cfg().Bases[0].Group, 'F');
  EXPECT_TRUE(fs::is_directory(dir_ + "/files/uploads"));
  type("2");  // Message Databases: the file base is not listed there
  ASSERT_TRUE(expect("(none)"));
  answer("Q)uit: ", "A");
  answer(kFormPrompt, "Q");
  answer("Q)uit: ", "Q");
  answer("Q) Return", "Q");
  answer(kMainMenuPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  Config loaded;
  ASSERT_EQ(config_load(loaded), 0);
  ASSERT_EQ(loaded.Bases.size(), 2u);
  EXPECT_EQ(loaded.Bases[0].Path, dir_ + "/files/uploads");
  EXPECT_EQ(base_kind(loaded, loaded.Bases[1]), 'M');
  EXPECT_NE(loaded.Bases[0].File, loaded.Bases[1].File);
}

TEST_F(ConfigScreensSession, PackNowReportsWhatEachStoreLost) {
  BaseDef b;
  b.File = "TALK";
  b.Name = "Talk";
  b.Group = 'A';
  conf_.Bases.push_back(b);
  FileVersion written;
  ASSERT_EQ(config_save(conf_, &written), 0);
  config_publish(conf_, written);
  for (int i = 0; i < 3; ++i) {
    BaseRecord r;
    r.title = "Message " + std::to_string(i);
    ASSERT_GT(db_append("TALK", r, "body"), 0);
  }
  ASSERT_GT(db_update("TALK", 2, [](BaseRecord& r) {
              r.flags |= kRecordDeleted;
              return true;
            }),
            0);
  testing_support::ServicesScope scope(
      [](Services& s) { s.pack_databases = [](const Services::Progress& p) { return clean_databases(p); }; });
  open();
  answer(kMainMenuPrompt, "3");
  answer("Q) Return", "5");
  ASSERT_TRUE(expect("Packing..."));
  ASSERT_TRUE(expect("  TALK: removed 1 of 3 record(s)"));
  ASSERT_TRUE(expect("  EMAIL: "));
  ASSERT_TRUE(expect("Done."));
  EXPECT_EQ(db_count("TALK"), 2);
  type(" ");
  answer("Q) Return", "Q");
  answer(kMainMenuPrompt, "Q");
  ASSERT_TRUE(wait_returned());
}

TEST_F(ConfigScreensSession, AutoSetupFromTheMenu) {
  fs::create_directories(dir_ + "/cd/Games");
  fs::create_directories(dir_ + "/cd/Tools");
  open();
  answer(kMainMenuPrompt, "3");
  answer("Q) Return", "6");
  answer("\n: ", dir_ + "/cd\r");
  ASSERT_TRUE(expect("  Added GAMES -> " + dir_ + "/cd/Games"));
  ASSERT_TRUE(expect("  Added TOOLS -> " + dir_ + "/cd/Tools"));
  ASSERT_TRUE(expect("2 file area(s) added."));
  type(" ");
  answer("Q) Return", "Q");
  ASSERT_TRUE(expect("(unsaved changes)"));
  EXPECT_EQ(cfg().Bases.size(), 2u);
  leave_unsaved();
  EXPECT_TRUE(cfg().Bases.empty());
}

TEST_F(ConfigScreensSession, HeartColoursEditAndReset) {
  open();
  answer(kMainMenuPrompt, "G");
  answer("Q = quit): ", "1");
  answer("Bold (0/1) [", "1\r");
  answer("Foreground 0-7", "9\r");  // kept modulo 8
  answer("Background 0-7", "\r");   // kept
  ASSERT_TRUE(expect("Q = quit): "));
  const HeartColor edited = cfg().HeartCodes[1];  // live at once
  EXPECT_EQ(edited.bold, 1);
  EXPECT_EQ(edited.fg, 1);
  EXPECT_EQ(edited.bg, conf_.HeartCodes[1].bg);
  type("R");
  answer("Reset all? ", "y");
  ASSERT_TRUE(expect("Q = quit): "));
  Config defaults;
  config_set_defaults(defaults);
  EXPECT_EQ(cfg().HeartCodes, defaults.HeartCodes);
  type("Q");
  ASSERT_TRUE(expect("(unsaved changes)"));
  leave_unsaved();
}

TEST_F(ConfigScreensSession, RandomMessagesAddAndDelete) {
  const std::string path = conf_.Main + "/RANDOM.CFG";
  menu_test::write_file(path, random_record({"Old saying", "", ""}) + "tail");
  open();
  answer(kMainMenuPrompt, "C");
  ASSERT_TRUE(expect("   1. Old saying"));
  answer("Q)uit: ", "A");
  answer("Line 1: ", "Fresh one\r");
  answer("Line 2: ", "second line\r");
  answer("Line 3: ", "\r");
  ASSERT_TRUE(expect("   2. Fresh one"));
  std::string file = menu_test::read_file(path);
  ASSERT_EQ(file.size(), 2 * kRandomRecord);
  EXPECT_EQ(file.substr(kRandomRecord + kRandomLine, 11), "second line");
  answer("Q)uit: ", "D");
  answer("Delete #: ", "1\r");
  ASSERT_TRUE(expect("   1. Fresh one"));
  EXPECT_EQ(menu_test::read_file(path), random_record({"Fresh one", "second line", ""}));
  answer("Q)uit: ", "Q");
  answer(kMainMenuPrompt, "Q");
  ASSERT_TRUE(wait_returned());
}

TEST_F(ConfigScreensSession, DiagnosticsShowWhatIsMissing) {
  BaseDef stray;
  stray.File = "STRAY";
  stray.Name = "Stray";
  stray.Group = 'Z';
  conf_.Bases.push_back(stray);
  conf_.Upload = dir_ + "/no-such-folder";
  FileVersion written;
  ASSERT_EQ(config_save(conf_, &written), 0);
  config_publish(conf_, written);
  menu_test::write_file(conf_.Scripts + "/MAIN.FB", "x");
  open();
  answer(kMainMenuPrompt, "H");
  ASSERT_TRUE(expect("Diagnostics"));
  ASSERT_TRUE(expect(" Upload    " + conf_.Upload));
  ASSERT_TRUE(expect("MISSING"));
  ASSERT_TRUE(expect(" MAIN.FB      found"));
  ASSERT_TRUE(expect(" MESSAGE.FB   missing"));
  ASSERT_TRUE(expect("Databases: 1"));
  ASSERT_TRUE(expect("Database STRAY uses undefined group 'Z'"));
  ASSERT_TRUE(expect(" Disk: "));
  type(" ");
  answer(kMainMenuPrompt, "Q");
  ASSERT_TRUE(wait_returned());
}

TEST_F(ConfigScreensSession, NetworkMenuIdNumbersAndCallSavesFirst) {
  BaseDef b;
  b.File = "NET1";
  b.Group = 'A';
  conf_.Bases = {b, b, b};
  conf_.Bases[1].File = "NET2";
  conf_.Bases[1].QWK = 2;
  conf_.Bases[2].File = "NET3";
  NetworkDef n;
  n.Name = "HUBNET";
  conf_.Networks = {n};
  FileVersion written;
  ASSERT_EQ(config_save(conf_, &written), 0);
  config_publish(conf_, written);
  static std::string ini_when_called;
  testing_support::ServicesScope scope([](Services& s) {
    s.network_call_out = [](int index, const Services::Progress& p) {
      ini_when_called = menu_test::read_file(config_path());
      p("Connecting to the hub");
      return index == 0 ? 0 : -1;
    };
    s.network_status = [](int) { return std::string("HUBNET 01/02 03:04: sent 1, received 2"); };
  });
  open();
  answer(kMainMenuPrompt, "7");
  answer("Q) Return", "3");
  answer("starting with a letter) [", "1abc\r");
  ASSERT_TRUE(expect("A QWK ID must start with a letter."));
  type(" ");
  answer("Q) Return", "3");
  answer("starting with a letter) [", "ab-c\r");
  ASSERT_TRUE(expect("System QWK ID: AB-C"));
  answer("Q) Return", "5");
  ASSERT_TRUE(expect("2 message base(s) were given QWK conference numbers."));
  type(" ");
  answer("Q) Return", "6");
  answer("Call which network? ", "1\r");
  ASSERT_TRUE(expect("Configuration saved to TARQ.INI."));
  ASSERT_TRUE(expect("  Connecting to the hub"));
  ASSERT_TRUE(expect("HUBNET 01/02 03:04: sent 1, received 2"));
  EXPECT_NE(ini_when_called.find("AB-C"), std::string::npos);
  type(" ");
  answer("Q) Return", "7");
  ASSERT_TRUE(expect("QWK Network Status"));
  ASSERT_TRUE(expect("Skelmir QWK, 0 linked base(s)"));
  type(" ");
  answer("Q) Return", "Q");
  answer(kMainMenuPrompt, "Q");  // saved already: nothing left unsaved
  ASSERT_TRUE(wait_returned());
  Config loaded;
  ASSERT_EQ(config_load(loaded), 0);
  EXPECT_EQ(loaded.QWKName, "AB-C");
  EXPECT_EQ(loaded.Bases[0].QWK, 3);
  EXPECT_EQ(loaded.Bases[2].QWK, 4);
}

// A form taller than the window pages, so its title stays on the screen.
TEST_F(ConfigScreensSession, LongFormsPageAt24Rows) {
  ctx().terminal.height = 24;
  open();
  answer(kMainMenuPrompt, "1");  // Main Configuration: 22 fields
  ASSERT_TRUE(expect("Page 1/2"));
  std::string first = drain();
  EXPECT_EQ(first.find("System Log Size Limit"), std::string::npos);
  type("+");
  ASSERT_TRUE(expect("System Log Size Limit"));
  ASSERT_TRUE(expect("Page 2/2"));
  type("A");  // a field of the first page brings it back and edits it
  answer("BBS Name: ", std::string(1, 21) + "Paged\r");
  ASSERT_TRUE(expect("Page 1/2"));
  EXPECT_EQ(form_page_size(24), 19);
  EXPECT_EQ(form_page_size(25), 20);
  type("Q");
  ASSERT_TRUE(expect("(unsaved changes)"));
  leave_unsaved();
}

}  // namespace
}  // namespace tarq::config_screens_test
