#include "console/config_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/config_forms.h"
#include "editor_fixture.h"
#include "menus/command_table.h"

namespace tarq::console_test {
namespace {

constexpr const char* kMenuPrompt = "Exit without saving";
constexpr char kCtrlU = 21;

class ConfigEditorSession : public EditorSession {
 public:
  void SetUp() override {
    EditorSession::SetUp();
    // As at start-up: the running snapshot knows which TARQ.INI it came from.
    FileVersion written;
    ASSERT_EQ(config_save(conf_, &written), 0);
    config_publish(conf_, written);
    ini_before = menu_test::read_file(ini());
  }
  std::string ini() const { return dir_ + "/TARQ.INI"; }
  // Runs the editor; result holds its return value once it returned.
  void open() {
    run([this](Context& c) { result = config_editor(c); });
  }
  std::string ini_before;
  int result = -1;
};

TEST_F(ConfigEditorSession, SaveWritesTheFileAndPublishes) {
  open();
  answer(kMenuPrompt, "1");
  answer(kFormPrompt, std::string("A") + kCtrlU + "Night Owl\r");
  answer(kFormPrompt, "Q");
  answer(kMenuPrompt, "");
  ASSERT_TRUE(expect("(unsaved changes)"));
  EXPECT_EQ(cfg().BBSName, "Night Owl");  // sessions see it once the form is left
  type("Q");
  ASSERT_TRUE(expect("Configuration saved to TARQ.INI."));
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(result, 1);
  Config loaded;
  ASSERT_EQ(config_load(loaded), 0);
  EXPECT_EQ(loaded.BBSName, "Night Owl");
  struct stat st {};
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigEditorSession, DiscardRestoresTheFileEvenAfterListEdits) {
  const size_t events = conf_.Events.size();
  open();
  answer(kMenuPrompt, "1");
  answer(kFormPrompt, std::string("A") + kCtrlU + "Temporary\r");
  answer(kFormPrompt, "Q");
  answer(kMenuPrompt, "8");
  answer("Q)uit: ", "A");
  answer(kFormPrompt, "Q");
  answer("Q)uit: ", "Q");
  answer(kMenuPrompt, "");
  EXPECT_EQ(cfg().Events.size(), events + 1);
  type("X");
  answer("Discard changes", "n");  // back to the menu, nothing lost
  answer(kMenuPrompt, "X");
  answer("Discard changes", "y");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cfg().BBSName, conf_.BBSName);
  EXPECT_EQ(cfg().Events.size(), events);
  EXPECT_EQ(menu_test::read_file(ini()), ini_before);
}

TEST_F(ConfigEditorSession, FailedSaveSaysSoAndKeepsTheEdits) {
  std::filesystem::remove(ini());
  std::filesystem::create_directory(ini());  // the rename over it must fail
  config_publish(conf_, file_version(ini()));  // as read: the write itself fails
  open();
  answer(kMenuPrompt, "2");
  answer(kFormPrompt, "B100\r");  // channels: clamped to 64
  answer(kFormPrompt, "Q");
  answer(kMenuPrompt, "Q");
  ASSERT_TRUE(expect("Unable to save TARQ.INI!"));
  EXPECT_EQ(seen_.find("Configuration saved"), std::string::npos);
  type(" ");
  answer(kMenuPrompt, "");
  EXPECT_FALSE(returned_);
  EXPECT_EQ(cfg().Nodes, 64);
  type("X");
  answer("Discard changes", "y");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(result, 0);
  // The file cannot be read either: the settings of the visit's start come back.
  EXPECT_EQ(cfg().Nodes, conf_.Nodes);
}

TEST_F(ConfigEditorSession, LostConnectionThrowsUnsavedChangesAway) {
  open();
  answer(kMenuPrompt, "1");
  answer(kFormPrompt, std::string("A") + kCtrlU + "Half Done\r");
  answer(kFormPrompt, "Q");
  answer(kMenuPrompt, "");
  EXPECT_EQ(cfg().BBSName, "Half Done");
  finish();
  EXPECT_EQ(cfg().BBSName, conf_.BBSName);
  EXPECT_EQ(menu_test::read_file(ini()), ini_before);
}

TEST_F(ConfigEditorSession, BarMenuMovesAndRemembersTheSelection) {
  ctx().terminal.ansi = 1;
  open();
  ASSERT_TRUE(expect("\033[1;1H\033[0;1;34m Tarquell 1.1 Configuration\033[0m"));
  ASSERT_TRUE(expect("\033[3;24H"));  // the cursor waits on the first item
  type("\033[B");
  ASSERT_TRUE(expect("\033[4;22H\033[0;37m\xb3\033[0;30;47m \033[1;37;47m2\033[0;30;47m. Channel Configuration"));
  ASSERT_TRUE(expect("\033[4;24H"));
  type("\033[A");
  ASSERT_TRUE(expect("\033[3;24H"));
  type("\033[A");  // wraps to the last item
  ASSERT_TRUE(expect("\033[22;24H"));
  type("\033[5~");  // PgUp: the first
  ASSERT_TRUE(expect("\033[3;24H"));
  type("\033[B\r");  // Channel Configuration
  answer(kFormPrompt, "Q");
  // Back in the menu, item 2 is still the selected one.
  ASSERT_TRUE(expect("\033[4;24H"));
  type("X");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(result, 0);
}

TEST_F(ConfigEditorSession, BarMenuEscAsksToSave) {
  ctx().terminal.ansi = 1;
  open();
  ASSERT_TRUE(expect("[Esc]=Quit"));
  type("F");  // User Quick Validation
  answer(kFormPrompt, "A42\r");
  answer(kFormPrompt, "Q");
  ASSERT_TRUE(expect("(unsaved changes)"));
  type("\033");
  answer("Enter = keep editing)? ", "\r");  // keep editing
  ASSERT_TRUE(expect("(unsaved changes)"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a lone ESC
  type("\033");
  answer("Enter = keep editing)? ", "y");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(result, 1);
  Config loaded;
  ASSERT_EQ(config_load(loaded), 0);
  EXPECT_EQ(loaded.QuickValidate[0].SL, 42);
}

// Sessions read cfg() while the editor publishes and throws edits away; they
// see the file's settings or the edited ones, never the bare defaults, even
// when TARQ.INI disappears underneath.
TEST_F(ConfigEditorSession, ReadersThreadsNeverSeeDefaults) {
  conf_.BBSName = "Filed";
  ASSERT_EQ(config_save(conf_), 0);
  publish();
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string& name = cfg().BBSName;
        if (name != "Filed" && name != "Edited") ++odd;
      }
    });
  }
  ConfigEditing e;
  e.work = *cfg_snapshot();
  e.at_start = e.work;
  for (int round = 0; round < 60; ++round) {
    if (round == 30) std::filesystem::remove(ini());
    e.work.BBSName = "Edited";
    e.unsaved = true;
    publish_work(e);
    discard_editing(e);
    EXPECT_EQ(e.work.BBSName, "Filed");
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(odd.load(), 0);
}

TEST_F(ConfigEditorSession, SaveKeepsAFileChangedSinceTheEditorOpened) {
  open();
  answer(kMenuPrompt, "1");
  // Another program saves TARQ.INI while this editor has it open.
  Config elsewhere = conf_;
  elsewhere.BBSName = "Saved Elsewhere";
  ASSERT_EQ(write_file_atomic(ini(), config_to_text(elsewhere), 0600), 0);
  const std::string theirs = menu_test::read_file(ini());
  answer(kFormPrompt, std::string("A") + kCtrlU + "Night Owl\r");
  answer(kFormPrompt, "Q");
  answer(kMenuPrompt, "Q");
  ASSERT_TRUE(expect("changed by another program since this editor read it; not saved."));
  EXPECT_EQ(menu_test::read_file(ini()), theirs);
  // Leaving without saving takes up the other program's file.
  answer("[PAUSE]", " ");
  answer(kMenuPrompt, "X");
  answer("Discard changes", "Y");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(cfg().BBSName, "Saved Elsewhere");
  EXPECT_EQ(menu_test::read_file(ini()), theirs);
}

TEST(ConfigTidyUp, LeavingScreensMendsValues) {
  Config c;
  config_set_defaults(c);
  c.Nodes = 100;
  c.Topics = {{'A', 'm', "x"}, {'B', 'q', "y"}, {'C', 'F', "z"}};
  c.Bases[0].File = "general";
  c.Networks = {NetworkDef{}};
  c.Networks[0].Name = "pyrl";
  c.Networks[0].HubID = "hub";
  c.Networks[0].Port = 0;
  PollDef p;
  p.AnswerCount = 12;
  c.Polls = {p};
  c.DLProtocols[0].Internal = 0;
  c.DLProtocols[1].Command = "sz %3";
  c.DLProtocols[1].Internal = 'Q';
  tidy_channel(c);
  tidy_databases(c);
  tidy_networks(c);
  tidy_polls(c);
  tidy_protocols(c);
  EXPECT_EQ(c.Nodes, 64);
  EXPECT_EQ(std::string() + c.Topics[0].Type + c.Topics[1].Type + c.Topics[2].Type, "MOF");
  EXPECT_EQ(c.Bases[0].File, "GENERAL");
  EXPECT_EQ(c.Networks[0].Name, "PYRL");
  EXPECT_EQ(c.Networks[0].HubID, "HUB");
  EXPECT_EQ(c.Networks[0].Port, 21);
  EXPECT_EQ(c.Polls[0].AnswerCount, 10);
  // A built-in engine is what the file can say: Command "internal" under the key.
  EXPECT_EQ(c.DLProtocols[1].Command, "internal");
  EXPECT_EQ(c.DLProtocols[1].Internal, c.DLProtocols[1].Key);
  // Built-in engine cleared while Command still says internal: the file reads it back as built in.
  EXPECT_EQ(c.DLProtocols[0].Internal, c.DLProtocols[0].Key);
  Config reloaded;
  config_load_text(reloaded, config_to_text(c));
  EXPECT_EQ(reloaded.DLProtocols, c.DLProtocols);
}

TEST(ConfigForms, EveryFormNamesRealFields) {
  Config c;
  config_set_defaults(c);
  for (ConfigForm f : {ConfigForm::Main, ConfigForm::Channel, ConfigForm::Paths, ConfigForm::Security,
                       ConfigForm::Signup, ConfigForm::Ftp, ConfigForm::ControlPanel,
                       ConfigForm::QuickValidate}) {
    EXPECT_FALSE(config_form(c, f).empty()) << config_form_title(f);
  }
  EXPECT_EQ(config_form(c, ConfigForm::Main).size(), 22u);
  EXPECT_EQ(config_form(c, ConfigForm::Security).size(), 22u);
  EXPECT_EQ(config_form(c, ConfigForm::QuickValidate).size(), 20u);
  // Every entry form of every list, with its field count.
  auto count = [](auto desc, auto entry) {
    desc.init(entry, {});
    return desc.form(entry).size();
  };
  EXPECT_EQ(count(topic_list(), TopicGroup{}), 3u);
  EXPECT_EQ(count(base_list(c, 'M'), BaseDef{}), 16u);
  EXPECT_EQ(count(protocol_list(false), ProtocolDef{}), 5u);
  EXPECT_EQ(count(event_list(), EventDef{}), 2u);
  EXPECT_EQ(count(door_list(), DoorDef{}), 9u);
  EXPECT_EQ(count(poll_list(), PollDef{}), 13u);
  EXPECT_EQ(count(text_section_list(), TextSectionDef{}), 3u);
  EXPECT_EQ(count(feedback_list(), FeedbackDef{}), 2u);
  EXPECT_EQ(count(network_list(), NetworkDef{}), 17u);
  // The FTP port is the [FTP] one, not the telnet port of the same key.
  std::vector<FormField> ftp = config_form(c, ConfigForm::Ftp);
  EXPECT_EQ(std::get<int*>(ftp[0].ref), &c.FTP.Port);
  // A row takes its width, flags and range from its field's descriptor.
  std::vector<FormField> channel = config_form(c, ConfigForm::Channel);
  EXPECT_EQ(std::get<int*>(channel[0].ref), &c.Port);
  EXPECT_EQ(std::get<int*>(channel[1].ref), &c.Nodes);
  EXPECT_EQ(channel[1].min, 1);
  EXPECT_EQ(channel[1].max, 64);
  std::vector<FormField> main_form = config_form(c, ConfigForm::Main);
  EXPECT_EQ(std::get<std::string*>(main_form[4].ref), &c.SystemPassword);
  EXPECT_NE(main_form[4].flags & kFieldSecret, 0u);
  EXPECT_EQ(main_form[0].size, 61u);
  EXPECT_EQ(std::get<int*>(main_form[21].ref), &c.LogLimitKB);
  EXPECT_EQ(main_form[21].min, 16);
  EXPECT_EQ(main_form[21].max, 1048576);
  std::vector<FormField> quick = config_form(c, ConfigForm::QuickValidate);
  EXPECT_EQ(std::get<int*>(quick[19].ref), &c.QuickValidate[9].Time);
  EXPECT_EQ(config_form(c, ConfigForm::ControlPanel)[9].label, "F10");
}

// Every row of every configuration form edits a field that reaches TARQ.INI:
// a value changed through the row survives a save and a load, and no two
// rows edit the same field.
TEST(ConfigForms, EveryRowEditsAFieldThatIsSaved) {
  const ConfigForm forms[] = {ConfigForm::Main,   ConfigForm::Channel,      ConfigForm::Paths,
                              ConfigForm::Security, ConfigForm::Signup,     ConfigForm::Ftp,
                              ConfigForm::ControlPanel, ConfigForm::QuickValidate};
  Config c;
  config_set_defaults(c);
  const auto* base = reinterpret_cast<const char*>(&c);
  auto offset_of = [&](const FormField& f) {
    return std::visit([&](auto* p) { return reinterpret_cast<const char*>(p) - base; }, f.ref);
  };
  std::map<std::ptrdiff_t, std::string> seen;  // field offset -> the row that edits it
  int n = 0;
  for (ConfigForm form : forms) {
    for (FormField& f : config_form(c, form)) {
      const std::string row = config_form_title(form) + std::string(" / ") + f.label;
      const std::ptrdiff_t at = offset_of(f);
      ASSERT_TRUE(at >= 0 && at < static_cast<std::ptrdiff_t>(sizeof(Config))) << row;
      EXPECT_TRUE(seen.emplace(at, row).second) << row << " edits the field of " << seen[at];
      ++n;
      // A value unlike the default and inside the row's limits.
      if (auto* text = std::get_if<std::string*>(&f.ref)) {
        std::string v = (f.type == FormType::Path ? "/srv/t" : "T") + std::to_string(n);
        **text = v.substr(0, f.size > 1 ? f.size - 1 : v.size());
      } else if (auto* number = std::get_if<int*>(&f.ref)) {
        int& v = **number;
        if (f.type == FormType::YesNo) {
          v = v ? 0 : 1;
        } else if (f.type == FormType::Choice) {
          const int options = 1 + static_cast<int>(std::count(f.options.begin(), f.options.end(), '|'));
          v = (v + 1) % options;
        } else if (f.min < f.max) {
          v = v != f.max ? f.max : f.min;
        } else {
          v = f.type == FormType::Byte ? (v + 7) % 256 : v + 7;
        }
      } else if (auto* letter = std::get_if<char*>(&f.ref)) {
        **letter = **letter == 'Q' ? 'R' : 'Q';
      } else if (auto* real = std::get_if<double*>(&f.ref)) {
        **real += 1.25;
      } else if (auto* colour = std::get_if<HeartColor*>(&f.ref)) {
        (*colour)->fg = ((*colour)->fg + 1) % 16;
      }
    }
  }
  Config again;
  config_set_defaults(again);
  config_load_text(again, config_to_text(c));
  for (ConfigForm form : forms) {
    std::vector<FormField> before = config_form(c, form);
    std::vector<FormField> after = config_form(again, form);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      // Secrets show only whether one is set: compare texts themselves.
      auto value = [](const FormField& f) {
        auto* text = std::get_if<std::string*>(&f.ref);
        return text ? **text : form_value_text(f);
      };
      EXPECT_EQ(value(before[i]), value(after[i]))
          << config_form_title(form) << " / " << before[i].label << " is not saved";
    }
  }
}

TEST(ConfigLists, LinesFollowTheirFormats) {
  Config c;
  config_set_defaults(c);
  DoorDef door;
  door_list().init(door, {});
  door.IOMode = 2;
  NetworkDef net;
  network_list().init(net, {});
  net.HubID = "HUB";
  net.Host = "hub.example";
  NetworkDef folder = net;
  folder.Transport = 1;
  folder.Inbound = "/in";
  folder.Enabled = 0;
  PollDef poll;
  poll_list().init(poll, {});
  ProtocolDef external;
  protocol_list(true).init(external, {});
  struct Case {
    std::string line, expected;
  } cases[] = {
      {topic_list().line(TopicGroup{0, 'O', "Games"}), "[?] Custom   Games"},
      {base_list(c, 'M').line(c.Bases[0]), "[A] GENERAL  General                        "},
      {protocol_list(false).line(c.DLProtocols[4]), "(Z) Zmodem Batch             batch  [built-in]"},
      {protocol_list(true).line(external), "(E) External                        QUIRZ.EXE -telnet -s %H sz %3"},
      {event_list().line(c.Events[0]), "05:00  KCLEANDB /SUPERCLEAN"},
      {door_list().line(door), "New Door                       SL 10  DOS16   DOORS/GAME/GAME.EXE -D %F"},
      {poll_list().line(poll), "New poll question? (2 answers)"},
      {feedback_list().line(FeedbackDef{"SysOp", 1}), "SysOp                          user #1"},
      {network_list().line(net), "NEWNET     Zentrix QWK     on   hub HUB      hub.example"},
      {network_list().line(folder), "NEWNET     Zentrix QWK     off  hub HUB      folder /in"},
  };
  for (const Case& t : cases) EXPECT_EQ(t.line, t.expected);
}

struct KconfigCase {
  const char* name;
  int level;
  int local;
  int allow_remote;
  bool opens;
  const char* says;
};

class KconfigAccess : public ConfigEditorSession, public ::testing::WithParamInterface<KconfigCase> {};

TEST_P(KconfigAccess, OnlyTheSysopAndOnlyWhereAllowed) {
  const KconfigCase& t = GetParam();
  conf_.AllowRemoteSysop = t.allow_remote;
  publish();
  ctx().user.security_level = t.level;
  ctx().local = t.local;
  const CommandRow* row = find_command("kconfig");
  ASSERT_NE(row, nullptr);
  run([row](Context& c) { row->handler(c, ""); });
  if (t.opens) {
    answer(kMenuPrompt, "X");
  }
  ASSERT_TRUE(wait_returned());
  drain();
  const std::string out = seen_;
  EXPECT_EQ(out.find("Main Menu") != std::string::npos, t.opens);
  if (*t.says) EXPECT_NE(out.find(t.says), std::string::npos) << out;
  else EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, KconfigAccess,
    ::testing::Values(KconfigCase{"SysopRemoteAllowed", 255, 0, 1, true, "TARQ Configuration"},
                      KconfigCase{"SysopRemoteRefused", 255, 0, 0, false, "only at the console"},
                      KconfigCase{"Level254GetsNothing", 254, 0, 1, false, ""},
                      KconfigCase{"Level10GetsNothing", 10, 0, 1, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarq::console_test
