#include "core/config/config.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/config/config_fields.h"
#include "core/util/paths.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// A fresh program directory per test.
class ConfigDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarq_config_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    set_program_dir(dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string ini_path() const { return (dir_ / "TARQ.INI").string(); }
  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  Config load(const std::string& text) {
    Config c;
    config_load_text(c, text);
    return c;
  }

  fs::path dir_;
};

TEST_F(ConfigDir, Defaults) {
  Config c;
  config_set_defaults(c);
  const std::string d = dir_.string();
  EXPECT_EQ(c.BBSName, "Tarquell BBS");
  EXPECT_EQ(c.Nodes, 4);
  EXPECT_EQ(c.ReserveKB, 10240);
  EXPECT_EQ(c.Main, d);
  EXPECT_EQ(c.Data, d + "/DATA");
  EXPECT_EQ(c.Upload, d + "/SYSOP");
  ASSERT_EQ(c.Topics.size(), 2u);
  EXPECT_EQ(c.Topics[1].Type, 'F');
  ASSERT_EQ(c.Bases.size(), 2u);
  EXPECT_EQ(c.Bases[0].File, "GENERAL");
  EXPECT_EQ(c.Bases[0].MaxEntries, 500);
  EXPECT_EQ(c.Bases[1].Path, d + "/FILES/MISC");
  ASSERT_EQ(c.DLProtocols.size(), 5u);
  ASSERT_EQ(c.ULProtocols.size(), 4u);
  for (const auto& p : c.ULProtocols) EXPECT_NE(p.Key, 'G');
  for (const auto& p : c.DLProtocols) EXPECT_EQ(p.Internal, p.Key);
  ASSERT_EQ(c.Events.size(), 1u);
  EXPECT_EQ(c.Events[0].Command, "KCLEANDB /SUPERCLEAN");
  EXPECT_EQ(c.QuickValidate[9].SL, 190);
  EXPECT_EQ(c.QuickValidate[9].Time, 150);
  EXPECT_EQ(c.HeartCodes[5], (HeartColor{1, 2, 0}));
  EXPECT_EQ(c.HeartCodes[35], (HeartColor{1, 7, 6}));  // Z
}

// The field tables are where defaults are written. Every field of a
// default-constructed configuration holds its table default exactly as written
// (so no default is cut to its width, clamped or read as another word), and a
// load of an empty file gives that same configuration.
TEST_F(ConfigDir, EveryDefaultIsTheTablesDefaultAsWritten) {
  const Config defaults;
  for (const SectionDesc<Config>& s : config_sections()) {
    for (const FieldDesc<Config>& f : s.fields) {
      // A Char of 0 is written as a blank; "." is the program directory itself.
      std::string want = f.kind == FieldKind::Char && f.def.empty() ? " " : f.def;
      if (f.kind == FieldKind::Path) want = relative_path(resolve_config_path(f.def), program_dir());
      EXPECT_EQ(field_text(f, defaults), want) << "[" << s.name << "] " << f.key;
    }
  }
  EXPECT_EQ(defaults.Port, 23);  // the telnet port and channels a new board listens with
  EXPECT_EQ(defaults.Nodes, 4);
  EXPECT_TRUE(load("") == defaults);
  EXPECT_TRUE(load("[Telnet]\n") == defaults);
  Config reset;
  reset.Port = 2323;
  reset.Bases.clear();
  config_set_defaults(reset);
  EXPECT_TRUE(reset == defaults);
}

// Code that builds entries with T{} must get the same defaults the loader uses.
TEST(ConfigFields, StructDefaultsMatchTables) {
  auto check = [](auto fresh) {
    decltype(fresh) e;
    set_entry_defaults(e);
    EXPECT_TRUE(e == fresh) << typeid(fresh).name();
  };
  check(TopicGroup{});
  check(BaseDef{});
  check(DoorDef{});
  check(EventDef{});
  check(ProtocolDef{});
  check(TextSectionDef{});
  check(PollDef{});
  check(FeedbackDef{});
  check(NetworkDef{});
}

struct LoadCase {
  const char* name;
  std::string_view ini;
  std::function<void(const Config&)> check;
};

TEST_F(ConfigDir, LoadRules) {
  const std::string d = dir_.string();
  const LoadCase cases[] = {
      {"numbered by appearance", "[Base 2]\nFile=second\n[Base 1]\nFile=first\n",
       [](const Config& c) {
         ASSERT_EQ(c.Bases.size(), 2u);
         EXPECT_EQ(c.Bases[0].File, "SECOND");
         EXPECT_EQ(c.Bases[0].Name, "SECOND");  // Name defaults to File
         EXPECT_EQ(c.Bases[1].File, "FIRST");
       }},
      {"duplicate key and section case", "[Main]\nBBSName=A\n[main]\nbbsname=B\n",
       [](const Config& c) { EXPECT_EQ(c.BBSName, "B"); }},
      {"Nodes low", "[Telnet]\nNodes=0\n", [](const Config& c) { EXPECT_EQ(c.Nodes, 1); }},
      {"Nodes high", "[Telnet]\nNodes=100\n", [](const Config& c) { EXPECT_EQ(c.Nodes, 64); }},
      {"words", "[Telnet]\nPort=on\n[Main]\nAllowHandles=No\n",
       [](const Config& c) {
         EXPECT_EQ(c.Port, 1);
         EXPECT_EQ(c.AllowHandles, 0);
       }},
      {"access flags", "[Base 1]\nFile=A\nAccessFlag=b\n[Base 2]\nFile=B\nAccessFlag=1\n",
       [](const Config& c) {
         EXPECT_EQ(c.Bases[0].AccessFlag, 'B');
         EXPECT_EQ(c.Bases[1].AccessFlag, '1');
       }},
      {"no topic sections keeps defaults", "[Main]\nSysOp=x\n",
       [](const Config& c) { EXPECT_EQ(c.Topics.size(), 2u); }},
      {"topics with empty IDs", "[Topic 1]\nID=\n[Topic 2]\nDescription=x\n",
       [](const Config& c) { EXPECT_TRUE(c.Topics.empty()); }},
      {"topic types", "[Topic 1]\nID=a\nType=file\n[Topic 2]\nID=B\nType=zzz\n[Topic 3]\nID=C\n",
       [](const Config& c) {
         ASSERT_EQ(c.Topics.size(), 3u);
         EXPECT_EQ(c.Topics[0].ID, 'a');  // ID is not upper-cased
         EXPECT_EQ(c.Topics[0].Type, 'F');
         EXPECT_EQ(c.Topics[1].Type, 'O');
         EXPECT_EQ(c.Topics[2].Type, 'M');
       }},
      {"door without Command dropped",
       "[Door 1]\nName=a\nCommand=x\n[Door 2]\nName=b\n[Door 3]\nName=c\nCommand=y\nIOMode=dos\n",
       [](const Config& c) {
         ASSERT_EQ(c.DoorDefs.size(), 2u);
         EXPECT_EQ(c.DoorDefs[1].Name, "c");
         EXPECT_EQ(c.DoorDefs[1].IOMode, 2);
       }},
      {"heart code needs three numbers", "[HeartCodes]\nCode5=1,2\nCode6=2,3,4\nCode7=1,2,3,4\nCodeA=1,999,0\n",
       [](const Config& c) {
         EXPECT_EQ(c.HeartCodes[5], (HeartColor{1, 2, 0}));
         EXPECT_EQ(c.HeartCodes[6], (HeartColor{2, 3, 4}));
         EXPECT_EQ(c.HeartCodes[7], (HeartColor{1, 4, 0}));
         EXPECT_EQ(c.HeartCodes[10], (HeartColor{0, 2, 0}));
       }},
      {"protocol sections", "[DLProto 1]\n[DLProto 2]\nName=\n[DLProto 3]\nKey=q\nCommand=sz %f\n",
       [](const Config& c) {
         ASSERT_EQ(c.DLProtocols.size(), 2u);  // the keyless section does not exist
         EXPECT_EQ(c.DLProtocols[0].Key, '?');
         EXPECT_EQ(c.DLProtocols[0].Command, "internal");
         EXPECT_EQ(c.DLProtocols[0].Internal, '?');
         EXPECT_EQ(c.DLProtocols[1].Key, 'Q');
         EXPECT_EQ(c.DLProtocols[1].Internal, 0);
         EXPECT_EQ(c.ULProtocols.size(), 4u);  // untouched
       }},
      {"ratio", "[Security]\nRatio=1.5e1\n", [](const Config& c) { EXPECT_EQ(c.Ratio, 15.0); }},
      {"ratio junk", "[Security]\nRatio=inf\n", [](const Config& c) { EXPECT_EQ(c.Ratio, 0.0); }},
      {"text cut to width", "[Main]\nQWKName=ABCDEFGHIJK\n",
       [](const Config& c) { EXPECT_EQ(c.QWKName, "ABCDEFGH"); }},
      {"poll answers stop at the first gap",
       "[Poll 1]\nQuestion=Q\nAnswer1=a\nAnswer2=b\nAnswer4=d\n[Poll 2]\nAnswer1=x\n",
       [](const Config& c) {
         ASSERT_EQ(c.Polls.size(), 1u);
         EXPECT_EQ(c.Polls[0].AnswerCount, 2);
         EXPECT_EQ(c.Polls[0].Answer[3], "");
       }},
      {"a poll answer that stores empty ends the list",
       std::string_view("[Poll 1]\nQuestion=Q\nAnswer1=\0\0x\nAnswer2=b\n", 42),
       [](const Config& c) {
         ASSERT_EQ(c.Polls.size(), 1u);
         EXPECT_EQ(c.Polls[0].AnswerCount, 0);
       }},
      {"network words", "[Network 1]\nName=net\nStyle=zen\nTransport=fold\nHubID=hub\n[Network 2]\nName=b\nTransport=ftp\n",
       [](const Config& c) {
         ASSERT_EQ(c.Networks.size(), 2u);
         EXPECT_EQ(c.Networks[0].Name, "NET");
         EXPECT_EQ(c.Networks[0].Style, 1);
         EXPECT_EQ(c.Networks[0].Transport, 1);
         EXPECT_EQ(c.Networks[0].HubID, "HUB");
         EXPECT_EQ(c.Networks[1].Transport, 0);
         EXPECT_EQ(c.Networks[1].Port, 21);
       }},
      {"coded words", "[Door 1]\nCommand=x\nIOMode=Door32\nDropFiles=node\n[Door 2]\nCommand=y\nIOMode=stdio\n"
                      "[Base 1]\nFile=a\nNameUsed=real\n[Base 2]\nFile=b\nNameUsed=anon\n",
       [](const Config& c) {
         EXPECT_EQ(c.DoorDefs[0].IOMode, 0);
         EXPECT_EQ(c.DoorDefs[0].DropFiles, 1);
         EXPECT_EQ(c.DoorDefs[1].IOMode, 1);
         EXPECT_EQ(c.Bases[0].NameUsed, 1);
         EXPECT_EQ(c.Bases[1].NameUsed, 2);
       }},
      {"text section without Path skipped", "[Text 1]\nName=a\n[Text 2]\nName=b\nPath=t\n",
       [](const Config& c) {
         ASSERT_EQ(c.TextSections.size(), 1u);
         EXPECT_EQ(c.TextSections[0].Name, "b");
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    tc.check(load(std::string(tc.ini)));
  }
}

TEST_F(ConfigDir, PathsResolveAndConvert) {
  const std::string d = dir_.string();
  Config c = load(
      "[Paths]\nData=C:\\BBS\\DATA\nText=txt\\en\nTemp=\nMain=.\nScripts=/abs/v\n"
      "[Base 1]\nFile=f\nPath=files\\x\n[Door 1]\nCommand=run\nStartDir=D:\\DOORS\\LORD\n");
  EXPECT_EQ(c.Data, "/BBS/DATA");  // drive dropped: absolute
  EXPECT_EQ(c.Text, d + "/txt/en");
  EXPECT_EQ(c.Temp, d + "/TEMP");  // empty keeps the default
  EXPECT_EQ(c.Main, d);
  EXPECT_EQ(c.Scripts, "/abs/v");
  EXPECT_EQ(c.Bases[0].Path, d + "/files/x");
  EXPECT_EQ(c.DoorDefs[0].StartDir, "/DOORS/LORD");  // converted, not resolved
}

TEST_F(ConfigDir, TablesStopAtCapacity) {
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "[Base " + std::to_string(i) + "]\nFile=B" + std::to_string(i) + "\n";
  for (int i = 1; i <= 40; ++i) text += "[Network " + std::to_string(i) + "]\nName=N" + std::to_string(i) + "\n";
  for (int i = 1; i <= 40; ++i) text += "[ULProto " + std::to_string(i) + "]\nKey=A\n";
  Config c = load(text);
  EXPECT_EQ(c.Bases.size(), kMaxBases);
  EXPECT_EQ(c.Bases.back().File, "B512");
  EXPECT_EQ(c.Networks.size(), kMaxNetworks);
  EXPECT_EQ(c.ULProtocols.size(), kMaxProtocols);
}

TEST_F(ConfigDir, HostileTextLoads) {
  std::string junk;
  for (int i = 0; i < 100000; ++i) junk.push_back(static_cast<char>((i * 131) ^ (i >> 3)));
  Config c = load(junk + "\n[Main]\nBBSName=" + std::string(100 * 1024, 'x') + "\n" + std::string("SysOp=a\0b\n", 10) +
                  "[Security]\nNewUserSL=99999999999\n");
  EXPECT_EQ(c.BBSName.size(), 60u);
  EXPECT_EQ(c.NewUserSL, INT32_MAX);
  EXPECT_EQ(c.SysOp, "a");  // a NUL ends a text field
  // What was written must load to the same values.
  Config again = load(config_to_text(c));
  EXPECT_TRUE(again == c);
}

TEST_F(ConfigDir, MissingFileGivesDefaults) {
  Config c;
  c.BBSName = "changed";
  EXPECT_EQ(config_load(c), -1);
  Config d;
  config_set_defaults(d);
  EXPECT_TRUE(c == d);
}

// An editor's save goes through only while TARQ.INI is still the state it
// read; whatever changed the file since (a save elsewhere, an edit by hand,
// its removal) is kept and reported instead.
TEST_F(ConfigDir, SaveUnchangedRefusesAFileChangedSinceItWasRead) {
  Config c;
  FileVersion first;
  ASSERT_EQ(config_save(c, &first), 0);
  FileVersion loaded;
  ASSERT_EQ(config_load(c, &loaded), 0);
  EXPECT_TRUE(loaded == first);

  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"replaced by another program's save", [](const std::string& path) {
         Config other;
         other.BBSName = "Elsewhere";
         ASSERT_EQ(write_file_atomic(path, config_to_text(other), 0600), 0);
       }},
      {"edited in place", [](const std::string& path) {
         std::ofstream(path, std::ios::app) << "; a note\r\n";
       }},
      {"removed", [](const std::string& path) { fs::remove(path); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FileVersion base;
    ASSERT_EQ(config_save(c, &base), 0);
    k.change(ini_path());
    const std::string before = read(ini_path());
    Config mine;
    mine.BBSName = "Mine";
    EXPECT_EQ(config_save_unchanged(mine, base), kConfigChangedOnDisk);
    EXPECT_EQ(read(ini_path()), before);
  }

  FileVersion base, written;
  ASSERT_EQ(config_save(c, &base), 0);
  Config mine;
  mine.BBSName = "Mine";
  ASSERT_EQ(config_save_unchanged(mine, base, &written), 0);
  EXPECT_FALSE(written == base);
  EXPECT_TRUE(written == file_version(ini_path()));
  Config back;
  ASSERT_EQ(config_load(back), 0);
  EXPECT_EQ(back.BBSName, "Mine");
}

TEST_F(ConfigDir, SnapshotCarriesTheVersionItWasPublishedWith) {
  Config c;
  FileVersion v;
  ASSERT_EQ(config_save(c, &v), 0);
  config_publish(c, v);
  FileVersion got;
  cfg_snapshot(&got);
  EXPECT_TRUE(got == v);
  // A publish without a version (a setting changed for this run) keeps it.
  c.BBSName = "Run only";
  config_publish(c);
  cfg_snapshot(&got);
  EXPECT_TRUE(got == v);
  EXPECT_EQ(cfg().BBSName, "Run only");
}

TEST_F(ConfigDir, SaveFormat) {
  Config c;
  config_set_defaults(c);
  ASSERT_EQ(config_save(c), 0);
  std::string text = read(ini_path());
  EXPECT_EQ(text.rfind("; Tarquell 1.1 configuration.  Edit with TARQCFG.EXE or any text editor.\r\n\r\n[Main]\r\n", 0), 0u);
  EXPECT_NE(text.find("[NewUser]\r\n; 1 = new users may leave the field blank, 0 = it must be filled in\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[Paths]\r\nMain=.\r\nScripts=V\r\nData=DATA\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Base 2]\r\nFile=MISC\r\nPath=FILES/MISC\r\nName=Miscellaneous\r\nGroup=F\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("AccessFlag= \r\n"), std::string::npos);
  EXPECT_NE(text.find("NameUsed=Handle\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Topic 2]\r\nID=F\r\nType=File\r\nDescription=Main\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find("[QuickValidate]\r\nSL0=10\r\nTime0=60\r\nSL1=30\r\n"), std::string::npos);
  EXPECT_NE(text.find("F10=\r\n\r\n[HeartCodes]\r\n; bold,foreground,background (ANSI colour numbers 0-7)\r\nCode0=0,7,0\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "\r\nCodeZ=1,7,6\r\n");
  EXPECT_EQ(text.find('\n', 0) - 1, text.find('\r', 0));
  // Section order.
  size_t last = 0;
  for (const char* s : {"[Main]", "[NewUser]", "[Security]", "[Telnet]", "[Paths]", "[Topic 1]", "[Base 1]",
                        "[FTP]", "[SSH]", "[Event 1]", "[DLProto 1]", "[ULProto 1]", "[QuickValidate]", "[WFCKeys]",
                        "[HeartCodes]"}) {
    size_t at = text.find(s);
    ASSERT_NE(at, std::string::npos) << s;
    EXPECT_GT(at, last) << s;
    last = at;
  }
  struct stat st;
  ASSERT_EQ(::stat(ini_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(ini_path() + ".new"));

  // A second save is byte-identical, and a reload gives the same record.
  ASSERT_EQ(config_save(c), 0);
  EXPECT_EQ(read(ini_path()), text);
  Config back;
  ASSERT_EQ(config_load(back), 0);
  EXPECT_TRUE(back == c);
}

TEST_F(ConfigDir, LineBreaksCannotInjectKeys) {
  Config c;
  config_set_defaults(c);
  c.BBSName = "Board\r\nSysOp=evil";
  c.SysOp = "ok";
  c.DoorDefs.push_back(DoorDef{});
  c.DoorDefs[0].Command = "run\n[Main]";
  Config back = load(config_to_text(c));
  EXPECT_EQ(back.BBSName, "Board");
  EXPECT_EQ(back.SysOp, "ok");
  ASSERT_EQ(back.DoorDefs.size(), 1u);
  EXPECT_EQ(back.DoorDefs[0].Command, "run");
}

// Every table full, every field holding a value of its own: nothing is lost.
Config full_config(const std::string& dir) {
  Config c;
  config_set_defaults(c);
  int n = 0;
  auto s = [&](const char* p) { return std::string(p) + std::to_string(++n); };
  c.BBSName = "Board";
  c.NewUserPassword = "secret";
  c.Ratio = 2.5;
  c.Nodes = 17;
  c.Bind = "127.0.0.1";
  c.Data = "/elsewhere/data";
  for (size_t i = 0; i < kMaxTopics; ++i)
    c.Topics.push_back(i < 2 ? c.Topics[i] : TopicGroup{static_cast<char>('A' + i % 26), "MFO"[i % 3], s("T")});
  c.Topics.resize(kMaxTopics);
  c.Bases.clear();
  for (size_t i = 0; i < kMaxBases; ++i) {
    BaseDef b;
    b.File = s("B");
    b.Path = i % 2 ? dir + "/files/" + b.File : "/abs/" + b.File;
    b.Name = s("Name ");
    b.Group = 'A' + i % 26;
    b.Private = i % 2;
    b.MaxEntries = static_cast<int>(i);
    b.ReadSL = static_cast<int>(i % 256);
    b.WriteSL = 300;
    b.AccessFlag = i % 3 ? 'A' + i % 26 : 0;
    b.AgeLimit = i % 21;
    b.Tagline = s("tag ");
    b.RandomTitles = 1;
    b.NameUsed = i % 3;
    b.QWK = static_cast<int>(i + 2);
    b.CoSysop = 3;
    b.Networks = "NET1 NET2";
    c.Bases.push_back(b);
  }
  for (size_t i = 0; i < kMaxDoors; ++i)
    c.DoorDefs.push_back({s("D"), s("cmd "), 20, 'Z', 5, 1, static_cast<int>(i % 3), 1, "/doors/x"});
  c.Events.clear();
  for (size_t i = 0; i < kMaxEvents; ++i) c.Events.push_back({"12:34", s("EV ")});
  c.DLProtocols.clear();
  c.ULProtocols.clear();
  for (size_t i = 0; i < kMaxProtocols; ++i) {
    c.DLProtocols.push_back({'A', s("P"), "internal", 1, 'A'});
    c.ULProtocols.push_back({'B', s("U"), "rz %f", 0, 0});
  }
  for (size_t i = 0; i < kMaxTextSections; ++i) c.TextSections.push_back({s("S"), dir + "/" + s("t"), 7});
  for (size_t i = 0; i < kMaxPolls; ++i) {
    PollDef p;
    p.Question = s("Q");
    p.AnswerCount = static_cast<int>(i % 11);
    for (int a = 0; a < p.AnswerCount; ++a) p.Answer[a] = s("A");
    p.SL = 9;
    c.Polls.push_back(p);
  }
  for (size_t i = 0; i < kMaxFeedback; ++i) c.FeedbackTargets.push_back({s("F"), static_cast<int>(i + 1)});
  for (size_t i = 0; i < kMaxNetworks; ++i)
    c.Networks.push_back({s("N"), 1, 0, 7, "HUB", 1, "host", 2121, "u", "pw;#=x", 0, "/r", dir + "/in",
                          "/out", 4, 30, "tag"});
  for (size_t i = 0; i < kWfcKeyCount; ++i) c.WFCKeys[i] = s("key ");
  for (size_t i = 0; i < kQuickValidateCount; ++i) c.QuickValidate[i] = {static_cast<int>(i), 5};
  for (size_t i = 0; i < kHeartColorCount; ++i) c.HeartCodes[i] = {1, static_cast<uint8_t>(i % 8), 3};
  c.FTP = {2121, "10.0.0.1", 5000, 5100};
  c.SSH = {2222, "BBS GUEST", 30};
  return c;
}

TEST_F(ConfigDir, FullCapacityRoundTrip) {
  Config c = full_config(dir_.string());
  ASSERT_EQ(config_save(c), 0);
  std::string first = read(ini_path());
  Config back;
  ASSERT_EQ(config_load(back), 0);
  EXPECT_TRUE(back == c);
  EXPECT_EQ(back.Bases[1].Path, c.Bases[1].Path);
  EXPECT_EQ(back.Networks[0].Password, "pw;#=x");
  ASSERT_EQ(config_save(back), 0);
  EXPECT_EQ(read(ini_path()), first);
}

TEST_F(ConfigDir, SaveFailsWithoutFolder) {
  set_program_dir((dir_ / "missing").string());
  Config c;
  config_set_defaults(c);
  EXPECT_EQ(config_save(c), -1);
}

TEST(ConfigLookup, TopicsAndBases) {
  Config c;
  config_set_defaults(c);
  c.Bases.push_back(BaseDef{});
  c.Bases.back().File = "ORPHAN";
  c.Bases.back().Group = 'Q';
  ASSERT_NE(find_topic('F', c), nullptr);
  EXPECT_EQ(find_topic('f', c), nullptr);  // exact
  EXPECT_EQ(find_base("misc", c), 1);
  EXPECT_EQ(find_base("none", c), -1);
  EXPECT_EQ(base_topic_type(0, c), 'M');
  EXPECT_EQ(base_topic_type(1, c), 'F');
  EXPECT_EQ(base_topic_type(2, c), 'M');  // no group matches
  EXPECT_EQ(base_topic_type(3, c), 0);
  EXPECT_EQ(base_topic_type(-1, c), 0);
}

TEST(ConfigLookup, BaseAccess) {
  Config c;
  config_set_defaults(c);
  BaseDef b;
  b.File = "X";
  b.ReadSL = 20;
  b.WriteSL = 30;
  b.AccessFlag = 'C';
  b.AgeLimit = 18;
  c.Bases = {b};
  c.Bases.push_back(b);
  c.Bases[1].WriteSL = 256;
  c.Bases[1].AccessFlag = '1';
  c.Bases[1].AgeLimit = 0;
  const uint32_t C = 1u << 2;
  struct Case {
    const char* name;
    int index;
    AccessFacts user;
    bool read, write;
  } cases[] = {
      {"meets all", 0, {30, C, 1970, 1, 1}, true, true},
      {"reads but below WriteSL", 0, {25, C, 1970, 1, 1}, true, false},
      {"below ReadSL", 0, {19, C, 1970, 1, 1}, false, false},
      {"missing flag", 0, {100, 1u << 3, 1970, 1, 1}, false, false},
      {"too young", 0, {100, C, 2099, 1, 1}, false, false},
      {"no birth date", 0, {100, C, 0, 0, 0}, false, false},
      {"sysop ignores read rules", 0, {255, 0, 0, 0, 0}, true, true},
      {"254 is not sysop", 0, {254, 0, 1970, 1, 1}, false, false},
      {"WriteSL 256 stops the sysop", 1, {255, 0, 0, 0, 0}, true, false},
      {"digit flag imposes nothing", 1, {20, 0, 0, 0, 0}, true, false},
      {"out of range", 2, {255, 0, 0, 0, 0}, false, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(can_read_base(k.index, k.user, c), k.read) << k.name;
    EXPECT_EQ(can_write_base(k.index, k.user, c), k.write) << k.name;
  }
}

TEST(ConfigLookup, QwkNumbering) {
  Config c;
  config_set_defaults(c);  // GENERAL (message), MISC (file)
  c.Bases[1].QWK = 2;      // a file base holding 2 still blocks it
  for (int q : {0, 3, -1, 0}) {
    BaseDef b;
    b.File = "M";
    b.QWK = q;
    c.Bases.push_back(b);
  }
  EXPECT_TRUE(number_qwk_conferences(c));
  std::vector<int> got;
  for (const auto& b : c.Bases) got.push_back(b.QWK);
  EXPECT_EQ(got, (std::vector<int>{4, 2, 5, 3, 6, 7}));
  EXPECT_FALSE(number_qwk_conferences(c));
}

TEST(ConfigLegacy, ExtensionList) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {
      {"MAIN.FB", true}, {"start.v", true}, {"a.b.fb", true}, {"README", false},
      {"X.F", false},    {"X.", false},     {"X.FBX", false},
      {"X.ABCDEFGHIJKLMNQ", false},  // would match the longer entry if cut
  };
  for (const auto& k : cases)
    EXPECT_EQ(has_extension_in_list(k.name, "|FB|V|ABCDEFGHIJKLMNOP|"), k.expected) << k.name;
}

TEST(ConfigLegacy, TrimmedField) {
  EXPECT_EQ(copy_trimmed_field(std::string_view("  Bob \0junk", 11), 11, 41), "Bob");
  EXPECT_EQ(copy_trimmed_field("\tAlice  Smith   NEXTFIELD", 16, 41), "Alice  Smith");
  EXPECT_EQ(copy_trimmed_field("abcdef", 6, 4), "abc");
  EXPECT_EQ(copy_trimmed_field("ab", 10, 41), "ab");  // short source
}

TEST_F(ConfigDir, LegacyFileSearchOrder) {
  fs::create_directories(dir_ / "v");
  fs::create_directories(dir_ / "DATA");
  write((dir_ / "v" / "Main.fb").string(), "x");
  write((dir_ / "DATA" / "MAIN.FB").string(), "y");
  write((dir_ / "DATA" / "USERS.DAT").string(), "z");
  std::string found;
  ASSERT_TRUE(find_legacy_file(found, dir_.string(), "MAIN.FB"));
  EXPECT_EQ(found, (dir_ / "v" / "Main.fb").string());
  ASSERT_TRUE(find_legacy_file(found, dir_.string(), "users.dat"));
  EXPECT_EQ(found, (dir_ / "DATA" / "USERS.DAT").string());
  EXPECT_FALSE(find_legacy_file(found, dir_.string(), "NONE.CFG"));
}

// Readers on many threads while the sysop publishes edits.
TEST(ConfigSnapshotThreads, ReadersSeeWholeSnapshots) {
  Config base;
  config_set_defaults(base);
  base.MaxPerIP = base.Nodes;
  config_publish(base);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        const Config& c = cfg();
        // Each published snapshot keeps Nodes and MaxPerIP equal.
        if (c.Nodes != c.MaxPerIP) bad++;
        auto snap = cfg_snapshot();
        if (snap->Nodes != snap->MaxPerIP) bad++;
      }
    });
  for (int i = 1; i <= 200; ++i) {
    Config next = base;
    next.Nodes = next.MaxPerIP = i % 64 + 1;
    config_publish(std::move(next));
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(cfg().Nodes, 200 % 64 + 1);
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// Tables with built-in entries, emptied by the sysop, stay empty after a reload.
TEST_F(ConfigDir, EmptiedTablesStayEmpty) {
  Config c;
  config_set_defaults(c);
  c.Topics.clear();
  c.Bases.clear();
  c.Events.clear();
  Config back = load(config_to_text(c));
  EXPECT_TRUE(back.Topics.empty());
  EXPECT_TRUE(back.Bases.empty());
  EXPECT_TRUE(back.Events.empty());
  EXPECT_TRUE(back == c);
}

}  // namespace
}  // namespace tarq
