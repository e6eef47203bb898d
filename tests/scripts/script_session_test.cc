// Scripts run on a session over a loopback telnet line: a table of small
// scripts, one or more per statement family, with the exact text each must
// print; then the mends (the board's tree, private messages, write rights,
// runaway scripts, errors in BBS.LOG, program command lines).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../menus/menu_fixture.h"
#include "core/platform/fs.h"
#include "scripts/script_engine.h"
#include "scripts/script_state.h"
#include "store/record_store.h"

namespace tarq {
namespace {

using menu_test::write_file;

class ScriptSession : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    saved_limits_ = script_limits();
  }
  void TearDown() override {
    set_script_limits(saved_limits_);
    MenuSession::TearDown();
  }

  void script(const std::string& name, const std::string& text) { write_file(conf_.Scripts + "/" + name + ".V", text); }

  // Runs T.V with `keys` typed ahead and returns everything it printed.
  std::string run(const std::string& text, const std::string& keys = "", const std::string& name = "T") {
    script(name, text);
    returned_ = false;
    start([name](Context& c) { run_script(c, name); });
    if (!keys.empty()) type(keys);
    return collect();
  }
  // Reads until the script thread has returned and its output is in.
  std::string collect() {
    size_t from = seen_.size();
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      bool done = returned_;
      if (socket_wait_readable(pair_.client.get(), done ? 100 : 20) == 1) {
        long n = socket_receive(pair_.client.get(), buf, sizeof buf);
        if (n <= 0) break;
        seen_.append(buf, static_cast<size_t>(n));
      } else if (done) {
        break;
      }
    }
    if (thread_.joinable()) thread_.join();
    mark_ = seen_.size();
    return seen_.substr(from);
  }
  ScriptState& state() { return script_state(ctx()); }

  ScriptLimits saved_limits_;
};

struct PrintCase {
  const char* family;
  const char* script;
  const char* keys;
  const char* output;
};

// One script per statement family; each must print exactly `output`.
const PrintCase kCases[] = {
    {"print", "print \"a\"; \"b\"\nprint \"a\";\n? 1 + 2\nprint\n", "", "ab\r\na3\r\n\r\n"},
    {"assignment", "A = 5\nlet B = A * 2\n$3 = \"x\"\nA1=7\nprint A; \" \"; B; \" \"; $3; \" \"; a1\n", "",
     "5 10 x 7\r\n"},
    {"goto and labels", "goto skip:\nprint \"no\"\nSKIP:\nprint \"yes\"\n", "", "yes\r\n"},
    {"gosub", "gosub SUB\nprint \"back\"\nend\nSUB:\nprint \"in\"\nreturn\n", "", "in\r\nback\r\n"},
    {"return ends", "print \"one\"\nreturn\nprint \"two\"\n", "", "one\r\n"},
    {"if", "A = 1\nif A = 1 then print \"one\"\nif A = 2 then print \"two\"\nif A goto DONE\nprint \"skipped\"\n"
           "DONE:\nif 1 then goto L2\nL2:\nprint \"done\"\n",
     "", "one\r\ndone\r\n"},
    {"do loop", "do I, 1, 3\nprint I;\nloop\nprint\ndo J, 3, 1\nprint \"never\"\nloop\ndo K, 3, 1, -1\nprint K;\nloop\n",
     "", "123\r\n321"},
    {"nested do", "do I, 1, 2\ndo J, 1, 2\nprint I; J; \" \";\nloop\nloop\n", "", "11 12 21 22 "},
    {"text", "A = \"ab\"\njr A, 5\nB = \"ab\"\njl B, 4\nC = \"ab\"\njc C, 7\nD = \"abcdef\"\njr D, 3\n"
             "left E, \"hello\", 2\nright F, \"hello\", 3\nmid G, \"hello\", 2, 3\nmid H, \"hello\", 9\n"
             "print \"[\"; A; \"][\"; B; \"][\"; C; \"][\"; D; \"][\"; E; F; G; H; \"]\"\n",
     "", "[   ab][ab  ][  ab   ][abc][helloell]\r\n"},
    {"functions of X", "X = \"Hello\"\nY = 2\nZ = 3\nprint !5; \" \"; !7; \" \"; !9; \" \"; !11; \" \"; !10; \" \"; !1; \" \"; !27\n"
                       "X = \"it's\"\nprint !42\n",
     "", "HELLO 5 He lo ell 72 hello\r\n'it'\\''s'\r\n"},
    {"system values", "X = !13\nprint !7; !18; \" \"; !50; \" \"; !51; \" \"; !44; \"|\"; !23\n", "",
     "2Local 0 Tester |0\r\n"},
    {"line input", "rs A, \"Name? \"\nprint \"Hi \" % A\n", "Bob\r", "Name? Bob\r\nHi Bob\r\n"},
    {"input", "input \"Q\", \"? \", B\nprint \"[\" % B % \"]\"\n", "x y\r", "Q? x y\r\n[x y]\r\n"},
    {"getyn", "getyn A, \"Sure? \"\ngetny B, \"Again? \"\nprint A; B\n", "n\r", "Sure? No\r\nAgain? No\r\nNN\r\n"},
    {"rc", "rc A, \"Key: \"\nprint \"<\" % A % \">\"\n", "q", "Key: <q>\r\n"},
    {"rr", "rr A, \"ABC\", \"Pick: \"\nprint \"=\" % A\n", "b", "Pick: B\r\n=B\r\n"},
    {"clear", "A = 1\n$4 = 2\nclear\nprint \"[\" % A % $4 % \"]\"\n", "", "[]\r\n"},
    {"xfertime", "xfertime A, 7200001\nprint A\n", "", "3\r\n"},
};

TEST_F(ScriptSession, EveryFamilyPrintsExactly) {
  for (const PrintCase& c : kCases) {
    state().vars.clear();
    std::string out = run(c.script, c.keys);
    EXPECT_EQ(out, c.output) << c.family;
  }
}

TEST_F(ScriptSession, CallsLinksAndTheMenusTarget) {
  script("INNER", "print \"inner \" % A\nA = \"changed\"\n");
  script("OTHER", "print \"other\"\n");
  EXPECT_EQ(run("A = \"x\"\ncall INNER\nprint A\nlink OTHER\nprint \"never\"\n"),
            "inner x\r\nchanged\r\nother\r\n");

  script("LEAVE", "print \"bye\"\nexit\nprint \"never\"\n");
  script("LEAVE2", "B = \"MAIN2\"\nexit B\n");
  script("CALLER", "call LEAVE\nprint \"never\"\n");
  std::string target;
  start([&target](Context& c) { run_script_for_menu(c, "CALLER", target, "FILES"); });
  EXPECT_EQ(collect(), "bye\r\n") << "exit ends the callers too";
  EXPECT_EQ(target, "FILES") << "exit alone goes back to the previous menu";
  target.clear();
  start([&target](Context& c) { run_script_for_menu(c, "LEAVE2", target, ""); });
  collect();
  EXPECT_EQ(target, "MAIN2");

  script("RFB", "returnfb INFO\n");
  target.clear();
  start([&target](Context& c) { run_script_for_menu(c, "RFB", target, "MAIN"); });
  collect();
  EXPECT_EQ(target, "INFO");
}

TEST_F(ScriptSession, RecursionStopsAtTwentyDeep) {
  run("A = A + 1\ncall SELF\n", "", "SELF");
  EXPECT_EQ(state().vars.letters[0], "20");
  EXPECT_EQ(state().depth, 0);
}

TEST_F(ScriptSession, ARunawayScriptIsStoppedAndLogged) {
  set_script_limits({5000, 60000});
  EXPECT_EQ(run("print \"start\"\nTOP:\nA = A + 1\ngoto top\n"), "start\r\n");
  EXPECT_NE(log_text().find("Script T.V line 3: stopped after 5001 statements without input"), std::string::npos)
      << log_text();
  // The next script runs normally: the guard starts again.
  EXPECT_EQ(run("print \"after\"\n"), "after\r\n");

  set_script_limits({1000000000, 300});
  EXPECT_EQ(run("L:\ngosub L\n"), "");
  std::string log = log_text();
  EXPECT_NE(log.find("stopped after", log.find("stopped after 5001") + 20), std::string::npos) << "the time bound";
}

TEST_F(ScriptSession, ErrorsGoToTheLogWithFileAndLine) {
  EXPECT_EQ(run("print \"a\"\nfrobnicate 1\ngoto NOWHERE\ncall MISSING\nwrite \"x\"\nprint \"b\"\n"), "a\r\nb\r\n");
  std::string log = log_text();
  EXPECT_NE(log.find("Script T.V line 2: unknown command 'FROBNICATE'"), std::string::npos) << log;
  EXPECT_NE(log.find("Script T.V line 3: label 'NOWHERE' not found"), std::string::npos) << log;
  EXPECT_NE(log.find("Script T.V line 4: Script MISSING.V not found"), std::string::npos) << log;
  EXPECT_NE(log.find("Script T.V line 5: File not OPEN."), std::string::npos) << log;
  EXPECT_EQ(run_script(ctx(), "ABSENT"), -1);
}

TEST_F(ScriptSession, FilesStayInsideTheBoard) {
  std::string outside = dir_ + "/../tarq-outside-" + std::to_string(getpid());
  std::filesystem::create_directories(outside);
  write_file(outside + "/secret.txt", "secret\n");
  std::filesystem::create_directory_symlink(outside, conf_.Main + "/away");
  std::filesystem::create_directories(conf_.Main + "/sub");

  std::string out = run(
      "open \"sub/notes.txt\", \"O\"\nwrite \"one\"\nwrite \"two\"\nclose\n"
      "open \"SUB/NOTES.TXT\", \"I\"\nread A\nread B\nread C\nread D\nclose\n"
      "print A; \",\"; B; \",\"; C; \",\"; D\n"
      "checkfile E, \"sub/notes.txt\"\ncheckfile F, \"sub/none.txt\"\ncheckfile G, \"nofolder/x\"\n"
      "findfirst H, \"sub/*.TXT\"\nfindnext I\nprint E; \" \"; F; \" \"; G; \" \"; H; \" [\"; I; \"]\"\n"
      "open \"../tarq-outside-" + std::to_string(getpid()) + "/secret.txt\", \"I\"\nread J\nclose\n"
      "open \"away/secret.txt\", \"I\"\nread K\nclose\n"
      "open \"" + outside + "/secret.txt\", \"I\"\nread L\nclose\n"
      "checkfile M, \"/etc/passwd\"\nkill \"away/secret.txt\"\nopen \"away/new.txt\", \"O\"\nclose\n"
      "print J; \" \"; K; \" \"; L; \" \"; M\n"
      "kill \"sub/notes.txt\"\ncheckfile N, \"sub/notes.txt\"\nprint N\n");
  EXPECT_EQ(out, "one,two,!EOF!,!EOF!\r\n8 0 -1 NOTES.TXT []\r\n!EOF! !EOF! !EOF! -1\r\n0\r\n");
  EXPECT_TRUE(std::filesystem::exists(outside + "/secret.txt")) << "kill did not reach out";
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
  EXPECT_NE(log_text().find("is outside the board"), std::string::npos);
  std::filesystem::remove_all(outside);
}

TEST_F(ScriptSession, ProgramsGetOneEvaluatedCommand) {
  static std::string ran;
  static int type_seen;
  ran.clear();
  testing_support::ServicesScope programs([](Services& s) {
    s.run_program = [](Context&, std::string_view command, int type) {
      ran = std::string(command);
      type_seen = type;
      return 0;
    };
  });
  run("X = \"a'b; rm -rf /\"\nshell \"echo \" % !42\n");
  EXPECT_EQ(ran, "echo 'a'\\''b; rm -rf /'");
  EXPECT_EQ(type_seen, 3);
  run("door \"game \" % !12\n");
  EXPECT_EQ(ran, "game 7");
  EXPECT_EQ(type_seen, 4);
}

class ScriptDatabase : public ScriptSession {
 public:
  void SetUp() override {
    ScriptSession::SetUp();
    conf_.Topics = {{'W', 'O', "Walls"}};
    BaseDef wall;
    wall.File = "WALL";
    wall.Name = "One-liners";
    wall.Group = 'W';
    wall.ReadSL = 1;
    wall.WriteSL = 10;
    BaseDef locked = wall;
    locked.File = "LOCKED";
    locked.Name = "Read only";
    locked.WriteSL = 200;
    BaseDef hidden = wall;
    hidden.File = "HIDDEN";
    hidden.Name = "Staff";
    hidden.ReadSL = 100;
    BaseDef priv = wall;
    priv.File = "PRIV";
    priv.Name = "Private";
    priv.Private = 1;
    conf_.Bases = {wall, locked, hidden, priv};
    publish();
    ctx().user.number = 3;
  }
  void add(const std::string& store, int from, int to, const std::string& title, uint32_t flags = 0,
           const std::string& body = "") {
    BaseRecord r;
    r.from_user = from;
    r.to_user = to;
    r.from_name = "User" + std::to_string(from);
    r.title = title;
    r.flags = flags;
    ASSERT_GT(db_append(store, r, body), 0);
  }
};

TEST_F(ScriptDatabase, SaveLoadAndSearchAWall) {
  std::string out = run(
      "dbgroup \"W\"\ndb 1\nprint !90; \" \"; !91; \" \"; !92; \" \"; !93; \" \"; !94; \" \"; !97\n"
      "buffer clear\nbuffer append, \"first line\"\nbuffer list\n"
      "save \"All\", 0, \"\", 42, \"Hello wall\", 0, \"\"\nsave \"All\", 0, \"\", 43, \"Second\", 0, \"\"\n"
      "print !95\nload 1\nprint !22; \" \"; !100; \" \"; !101; \" \"; !108; \" \"; !117\n"
      "dbflag 1, \"ON\"\naddcount 1\nload 1, /Q\nprint !117; !110\ndisplaytext 1\n"
      "search 1, 3, \"second\"\nprint !22; \" \"; !100\nsearch 1, 3, \"nothing\"\nprint !22\n"
      "del 2\nload 2\nprint !22; \" \"; !100\n"
      "db 9\nload 1\nprint !22\n");
  EXPECT_EQ(out,
            "W Walls 3 1 One-liners WALL\r\nfirst line\r\n2\r\nOK Hello wall Tester 42 0\r\n11\r\nfirst line\r\n"
            "2 Second\r\nOUT\r\nDEL Second\r\nOUT\r\n");
  EXPECT_EQ(db_pointer_get("WALL", 3) & 0x7FFFFFFF, 1u) << "load moved the last-read pointer";
}

TEST_F(ScriptDatabase, SaveNeedsTheWriteRight) {
  run("dbgroup \"W\"\ndb 2\nsave \"All\", 0, \"\", 0, \"Not allowed\", 0, \"\"\n");
  EXPECT_EQ(db_count("LOCKED"), 0);
  EXPECT_EQ(state().db.status, "OUT");
}

TEST_F(ScriptDatabase, PrivateTextStaysPrivate) {
  add("EMAIL", 5, 6, "Between others", kRecordPrivate, "their secret");
  add("EMAIL", 5, 3, "For the caller", kRecordPrivate, "yours");
  add("PRIV", 5, 6, "Private base", 0, "base secret");
  std::string out = run(
      "setemail\nload 1\nprint !22; \"[\"; !100; !101; !115; \"]\"\ndisplaytext 1\ndisplaymsg\n"
      "search 1, 3, \"Between\"\nprint !22\nload 2\nprint !22; \" \"; !100\ndisplaytext 2\n"
      "dbgroup \"W\"\ndb 3\nprint !94\nload 1\nprint !22; \"[\"; !100; \"]\"\ndisplaytext 1\n");
  EXPECT_EQ(out, "PRI[]\r\nOUT\r\nOK For the caller\r\nyoursPrivate\r\nPRI[]\r\n");
  EXPECT_EQ(out.find("secret"), std::string::npos);

  ctx().user.security_level = 255;
  EXPECT_EQ(run("setemail\nload 1\nprint !22; \" \"; !100\n"), "OK Between others\r\n");
}

TEST_F(ScriptDatabase, BasesTheCallerMayNotReadAreNotListed) {
  EXPECT_EQ(run("dbgroup \"W\"\nprint !92\ndb 4\nprint !94\n"), "3\r\n\r\n");
}

}  // namespace
}  // namespace tarq
