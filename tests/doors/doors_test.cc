#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "../menus/menu_fixture.h"
#include "core/platform/process.h"
#include "core/platform/wakeup.h"
#include "doors/door_command.h"
#include "doors/door_menu.h"
#include "doors/door_runner.h"
#include "doors/dos_door.h"
#include "doors/dosbox_door.h"
#include "doors/drop_files.h"

namespace tarq {
namespace {

// Splits CR LF lines; a missing final CR LF or a bare LF fails the test.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "unterminated line";
    if (end == std::string::npos) break;
    std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

DoorValues sample_values() {
  DoorValues v;
  v.channel = 4;
  v.drop_folder = "/bbs/temp/NODE4";
  v.main_path = "/bbs";
  v.door_handle = 3;
  v.minutes_left = 57;
  v.user_number = 12;
  return v;
}

TEST(DoorCodes, EachCodeExpandsAndOthersStay) {
  struct Case {
    const char* command;
    const char* plain;
    const char* quoted;
  } cases[] = {
      {"%1 %n %N", "4 4 4", "4 4 4"},
      {"%h/%H", "3/3", "3/3"},
      {"%x %% 100%", "%x % 100%", "%x % 100%"},
      {"%T %t %U", "57 57 12", "57 57 12"},
      {"-d %D", "-d /bbs/temp/NODE4", "-d '/bbs/temp/NODE4'"},
      {"%f", "/bbs/temp/NODE4/DOOR32.SYS", "'/bbs/temp/NODE4/DOOR32.SYS'"},
      {"%M", "/bbs", "'/bbs'"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(expand_door_codes(k.command, sample_values(), false), k.plain) << k.command;
    EXPECT_EQ(expand_door_codes(k.command, sample_values(), true), k.quoted) << k.command;
  }
}

// Whatever a folder holds, the shell sees one argument: run the command for
// real and look at what the program was given.
TEST(DoorCodes, FoldersWithShellSyntaxStayOneArgument) {
  DoorValues v = sample_values();
  v.drop_folder = "/tmp/it's a $(touch pwned); `x` \"folder\"";
  const std::string line = door_shell_command("printf '<%s>' %D %t", v);
  ChildProcess child;
  ASSERT_EQ(0, process_start(child, line, "", ChildIo::kPipes));
  std::string out;
  char buf[512];
  for (;;) {
    long n = process_read(child, buf, sizeof buf);
    if (n < 0) break;
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else wait_readable({child.stdout_fd}, 1000);
  }
  EXPECT_EQ(process_close(child), 0);
  EXPECT_EQ(out, "<" + v.drop_folder + "><57>");
}

TEST(DoorCodes, ProgramWordAndStartFolder) {
  DoorProgram p = split_door_command("  \"/opt/my doors/game\" -x %D");
  EXPECT_EQ(p.program, "/opt/my doors/game");
  EXPECT_EQ(p.arguments, " -x %D");
  p = split_door_command("game");
  EXPECT_EQ(p.program, "game");
  EXPECT_EQ(p.arguments, "");

  EXPECT_EQ(door_program_path("/usr/games/adventure", "/bbs"), "/usr/games/adventure");
  EXPECT_EQ(door_program_path("doors/game", "/bbs"), "/bbs/doors/game");
  EXPECT_EQ(door_program_path("game", "/bbs"), "game");

  EXPECT_EQ(door_shell_command("\"/opt/my doors/game\" %N", sample_values()), "'/opt/my doors/game' 4");
  EXPECT_EQ(door_shell_command("doors/game -n %N", sample_values()), "/bbs/doors/game -n 4");
  std::string many = "game";
  for (int i = 0; i < 300; ++i) many += " %D";
  EXPECT_EQ(door_shell_command(many, sample_values()), "") << "refused, never cut inside a quoted word";

  const std::string tmp = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(door_start_folder("/given", "x/y", "/bbs", tmp), "/given");
  EXPECT_EQ(door_start_folder("", tmp + "/game", "/bbs", "/nonexistent"), tmp);
  EXPECT_EQ(door_start_folder("", "game", "/bbs", tmp), tmp);
  EXPECT_EQ(door_start_folder("", "game", "/bbs", "/nonexistent"), "/bbs");
}

TEST(DosDoor, CommandLineAndEnvironmentFile) {
  EXPECT_EQ(dos_command_line("C:\\DOORS\\GAME.BAT", " /N"), "COMMAND.COM /C C:\\DOORS\\GAME.BAT /N");
  EXPECT_EQ(dos_command_line("GAME.EXE", " >OUT"), "COMMAND.COM /C GAME.EXE >OUT");
  EXPECT_EQ(dos_command_line("GAME.EXE", " /N"), "GAME.EXE /N");
  EXPECT_EQ(dos_command_line("game.bat", ""), "COMMAND.COM /C game.bat");

  const int64_t when = 1706659200;  // 2024-01-31 00:00 UTC
  const std::vector<std::string> lines = crlf_lines(vexdoor_env("GAME.EXE /N", "C:\\NODE3", 3, "C:\\BBS", when));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "GAME.EXE /N");
  EXPECT_EQ(lines[1], "DSZLOG=C:\\NODE3\\PROTOCOL.LOG");
  EXPECT_EQ(lines[2], "PCBNODE=3");
  EXPECT_EQ(lines[3], "PCBDRIVE=C:");
  EXPECT_EQ(lines[4], "PCBDIR=\\NODE3");
  EXPECT_EQ(lines[5], "TARQNODE=3");
  EXPECT_EQ(lines[6], "TARQDROP=C:\\NODE3");
  EXPECT_EQ(lines[7], "TARQDIR=C:\\BBS");
  EXPECT_TRUE(lines[10].starts_with("YEAR=20"));
}

DropFacts telnet_caller() {
  DropFacts f;
  f.remote = true;
  f.channel = 5;
  f.graphics = 1;
  f.minutes_left = 42;
  f.user_number = 9;
  f.user_name = "Mira Lune";
  f.handle = "mira";
  f.real_name = "Mira Lune";
  f.security_level = 20;
  f.page_length = 25;
  f.now = 1706659200;
  f.main_path = "/bbs";
  f.text_path = "/bbs/TXT";
  f.data_path = "/bbs/DATA/";
  f.sysop = "Ada Quill";
  f.bbs_name = "Test Board";
  return f;
}

TEST(DropFiles, LineCountsAndTheFieldsThatVary) {
  DropFacts f = telnet_caller();
  f.last_call_date = "20240131";
  f.birth_month = 7;
  f.birth_day = 4;
  f.birth_year = 1990;
  std::vector<std::string> d32 = crlf_lines(door32_sys(f));
  std::vector<std::string> ds = crlf_lines(door_sys(f));
  std::vector<std::string> di = crlf_lines(dorinfo1_def(f));
  std::vector<std::string> ch = crlf_lines(chain_txt(f));
  ASSERT_EQ(d32.size(), 11u);
  ASSERT_EQ(ds.size(), 52u);
  ASSERT_EQ(di.size(), 13u);
  ASSERT_EQ(ch.size(), 32u);
  EXPECT_EQ(d32[0] + "," + d32[1] + "," + d32[2] + "," + d32[3], "2,0,115200,Tarquell 1.1");
  EXPECT_EQ(ds[0], "COM1:");
  EXPECT_EQ(ds[13], "") << "no password in a drop file";
  EXPECT_EQ(ds[16], "01/31/24") << "last call YYYYMMDD as MM/DD/YY";
  EXPECT_EQ(ds[17], "2520");
  EXPECT_EQ(ds[19], "GR");
  EXPECT_EQ(ds[20], "25");
  EXPECT_EQ(ds[24], "12/31/99") << "no expiry";
  EXPECT_EQ(ds[31], "07/04/90");
  EXPECT_EQ(ds[34], "Ada Quill");
  EXPECT_EQ(di[1] + "|" + di[2], "Ada|Quill");
  EXPECT_EQ(di[6] + "|" + di[7], "Mira|Lune");
  EXPECT_EQ(ch[16], "/bbs/TXT/") << "a separator added";
  EXPECT_EQ(ch[17], "/bbs/DATA/") << "none doubled";
  EXPECT_EQ(ch[19] + "|" + ch[30], "38400|38400");
}

// The cases where one fact changes several lines at once.
TEST(DropFiles, EdgeCases) {
  {  // no real name: the handle stands in; CHAIN.TXT's real name stays empty
    DropFacts f = telnet_caller();
    f.real_name.clear();
    f.user_name = f.handle;
    EXPECT_EQ(crlf_lines(door32_sys(f))[5], "mira");
    EXPECT_EQ(crlf_lines(door_sys(f))[9], "mira");
    EXPECT_EQ(crlf_lines(chain_txt(f))[2], "");
    EXPECT_EQ(crlf_lines(dorinfo1_def(f))[7], "") << "no blank: no last name";
  }
  {  // the local console
    DropFacts f = telnet_caller();
    f.remote = false;
    std::vector<std::string> d32 = crlf_lines(door32_sys(f));
    EXPECT_EQ(d32[0] + d32[1] + d32[2], "000");
    std::vector<std::string> ds = crlf_lines(door_sys(f));
    EXPECT_EQ(ds[0] + "," + ds[1], "COM0:,0");
    EXPECT_EQ(crlf_lines(dorinfo1_def(f))[4], "0 BAUD,N,8,1");
  }
  {  // a DOS door on a telnet line: 38400 in DOOR.SYS, never in DORINFO1.DEF
    DropFacts f = telnet_caller();
    f.dos = true;
    std::vector<std::string> ds = crlf_lines(door_sys(f));
    EXPECT_EQ(ds[1] + "," + ds[4], "38400,38400");
    EXPECT_EQ(crlf_lines(dorinfo1_def(f))[4], "115200 BAUD,N,8,1");
  }
  {  // continuous output, RIP, a sysop without a last name
    DropFacts f = telnet_caller();
    f.page_length = 0;
    f.graphics = 3;
    f.sysop = "Ada";
    f.security_level = 255;
    EXPECT_EQ(crlf_lines(door_sys(f))[20], "24");
    EXPECT_EQ(crlf_lines(chain_txt(f))[9], "24");
    EXPECT_EQ(crlf_lines(door32_sys(f))[9], "3");
    EXPECT_EQ(crlf_lines(dorinfo1_def(f))[2], "");
    std::vector<std::string> ch = crlf_lines(chain_txt(f));
    EXPECT_EQ(ch[11] + ch[12], "11");
  }
  {  // a last-call date that is not eight characters is today
    DropFacts f = telnet_caller();
    f.last_call_date = "2024";
    EXPECT_EQ(crlf_lines(door_sys(f))[16], crlf_lines(door_sys(f))[42]);
  }
}

TEST(DropFiles, WrittenPrivatelyAndWhole) {
  char tmpl[] = "/tmp/tarq-drop-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  EXPECT_EQ(write_drop_files(folder, telnet_caller()), 4);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
    struct stat st {};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CHAIN.TXT", "DOOR.SYS", "DOOR32.SYS", "DORINFO1.DEF"}));
  EXPECT_EQ(write_drop_files(folder + "/missing", telnet_caller()), 0);
  std::filesystem::remove_all(folder);
}

TEST(DoorMenu, WhoIsOfferedADoor) {
  DoorDef d;
  d.SL = 20;
  d.AccessFlag = 'C';
  UserRecord u;
  struct Case {
    int level;
    int flags;
    bool offered;
  } cases[] = {
      {19, 1 << 2, false},  // below the level
      {20, 0, false},       // without the flag
      {20, 1 << 2, true},
      {255, 0, true},       // a sysop sees every door
  };
  for (const Case& k : cases) {
    u.security_level = k.level;
    u.access_flags = k.flags;
    EXPECT_EQ(door_offered(d, u), k.offered) << k.level << " " << k.flags;
  }
  d.AccessFlag = 0;
  u.security_level = 20;
  u.access_flags = 0;
  EXPECT_TRUE(door_offered(d, u));
}

TEST(DoorMenuThreads, OnlyOneChannelConcurrentlyTakesASingleUserDoor) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false}, go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        SingleUserMark mark(i % 2 ? "Cave" : "CAVE");
        if (!mark.held()) return;
        if (++inside > 1) overlap = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap.load());
    SingleUserMark after("cave");
    EXPECT_TRUE(after.held()) << "the mark goes with its holder";
  }
}

class DoorRuns : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    conf_.Temp = dir_ + "/temp";
    publish();
  }
  void add_door(const std::string& name, const std::string& command, int credits = 0,
                const std::string& start = "") {
    DoorDef d;
    d.Name = name;
    d.Command = command;
    d.SL = 1;
    d.IOMode = kDoorStdio;
    d.DropFiles = 1;
    d.Credits = credits;
    d.StartDir = start;
    conf_.DoorDefs.push_back(d);
    publish();
  }
};

// Credits are taken once the door runs: a door that cannot start costs
// nothing, a sysop pays nothing, a caller short of credits is refused.
TEST_F(DoorRuns, CreditsChargedOnlyAfterTheStart) {
  add_door("Broken", "true", 5, dir_ + "/no-such-folder");
  add_door("Paid", "echo inside", 5);
  ctx().user.credits = 7;
  start([](Context& c) { door_menu(c); });
  ASSERT_TRUE(expect("2. Paid")) << seen_;
  EXPECT_TRUE(expect("(5 credits)"));
  type("1");
  ASSERT_TRUE(expect("Unable to run Broken.")) << seen_;
  thread_.join();
  EXPECT_EQ(ctx().user.credits, 7);

  start([](Context& c) { door_menu(c); });
  type("2");
  ASSERT_TRUE(expect("inside")) << seen_;
  ASSERT_TRUE(expect("5 credits deducted.")) << seen_;
  thread_.join();
  EXPECT_EQ(ctx().user.credits, 2);

  start([](Context& c) { door_menu(c); });
  type("2");
  ASSERT_TRUE(expect("Not enough credits to use this door.")) << seen_;
  type("Q");
  thread_.join();
  EXPECT_EQ(ctx().user.credits, 2);

  ctx().user.security_level = 255;
  start([](Context& c) { door_menu(c); });
  type("2");
  ASSERT_TRUE(expect("inside")) << seen_;
  thread_.join();
  EXPECT_EQ(ctx().user.credits, 2);
}

// The standard-I/O relay: the caller edits a line before the door gets it,
// and the door's bare LF reaches the caller as CR LF.
TEST_F(DoorRuns, StdioDoorGetsEditedLinesAndItsLineEndsFolded) {
  start([](Context& c) {
    DoorRun run;
    run.command = "printf 'A\\nB\\r\\n'; read x; echo \"got<$x>\"";
    run.io = kDoorStdio;
    EXPECT_EQ(run_door(c, run), 0);
  });
  ASSERT_TRUE(expect("A\r\nB\r\n")) << seen_;
  EXPECT_EQ(seen_.find("B\r\r\n"), std::string::npos) << "a CR LF stays as it is";
  type("abX\bc\x7f" "d\r");
  ASSERT_TRUE(expect("got<abd>\r\n")) << seen_;
  thread_.join();
  EXPECT_NE(seen_.find("X\b \b"), std::string::npos) << "the rub-out is echoed";
  EXPECT_EQ(ctx().in_door, 0);
}

// A DOS door without the driver is refused with its reason, after the work
// folder got its vexdoor.ENV.
TEST_F(DoorRuns, DosDoorWithoutDriverIsRefused) {
  start([](Context& c) {
    DoorRun run;
    run.command = "GAME.BAT /N";
    run.io = kDoorDos;
    run.title = "Old Game";
    EXPECT_EQ(run_door(c, run), -1);
  });
  ASSERT_TRUE(expect("Unable to run Old Game: the DOS door driver is not installed")) << seen_;
  thread_.join();
  const std::string env = menu_test::read_file(conf_.Temp + "/NODE7/vexdoor.ENV");
  EXPECT_TRUE(env.starts_with("COMMAND.COM /C GAME.BAT /N\r\n")) << env;
  EXPECT_EQ(ctx().in_door, 0);
}

// The DOSBox driver's relay against a stand-in for DOSBox
// (fake_dosbox_helper, which speaks the nullmodem link's escapes): carrier
// first, bytes both ways, the door's result, and a hang-up from either side.
class DosRelay : public DoorRuns {
 public:
  void SetUp() override {
    DoorRuns::SetUp();
    menu_test::write_file(dir_ + "/VEXDOOR.COM", "driver");
    DosBoxSettings s;
    s.dosbox = std::string(TARQ_BUILD_DIR) + "/fake_dosbox_helper";
    s.driver_path = dir_ + "/VEXDOOR.COM";
    s.hangup_grace_ms = 1000;
    set_dosbox_settings(s);
    set_dos_door_driver(run_dosbox_door);
  }
  void TearDown() override {
    DoorRuns::TearDown();
    set_dos_door_driver(nullptr);
    set_dosbox_settings(DosBoxSettings{});
  }
  DoorRun dos_run() {
    DoorRun run;
    run.command = dir_ + "/main/GAME.EXE /N";
    run.io = kDoorDos;
    run.title = "Game";
    return run;
  }
  std::string ret_file() { return menu_test::read_file(conf_.Temp + "/NODE7/VEXDOOR.RET"); }
};

TEST_F(DosRelay, BytesPassBothWaysAndTheResultComesBack) {
  std::atomic<int> result{-100};
  start([&](Context& c) { result = run_door(c, dos_run()); });
  type("ab\r\n");      // the LF after a CR is the terminal's, not the caller's
  type("\xff\xff");    // telnet's doubled 255: one byte, escaped again for the link
  ASSERT_TRUE(expect("got 61\r\ngot 62\r\ngot 0D\r\ngot FF\r\n", 10000)) << seen_;
  type("q");
  ASSERT_TRUE(expect("got 71\r\n")) << seen_;
  thread_.join();
  EXPECT_EQ(result, 5);
  EXPECT_EQ(seen_.find("got 0A"), std::string::npos) << seen_;
  EXPECT_NE(log_text().find("DOS door started (DOSBox, node 107): C:\\GAME.EXE /N"), std::string::npos)
      << log_text();
  EXPECT_EQ(ctx().in_door, 0);
}

TEST_F(DosRelay, HangUpsCrossTheLink) {
  // The door drops DTR: its last words reach the caller, then the line goes.
  start([&](Context& c) { run_door(c, dos_run()); });
  type("x");
  ASSERT_TRUE(expect("got 78\r\nbye\r\n", 10000)) << seen_;
  thread_.join();
  EXPECT_TRUE(ctx().hung_up);
  EXPECT_NE(log_text().find("DOS door dropped DTR (hang up)"), std::string::npos) << log_text();
  EXPECT_EQ(ret_file(), "0") << "the stand-in saw carrier go after the door's hang-up";

  // The caller hangs up: carrier goes down and the door ends by itself.
  ctx().hung_up = 0;
  start([&](Context& c) { run_door(c, dos_run()); });
  type("a");
  ASSERT_TRUE(expect("got 61\r\n", 10000)) << seen_;
  const int64_t before = monotonic_ms();
  finish();
  EXPECT_LT(monotonic_ms() - before, 3000);
  EXPECT_NE(log_text().find("Caller hung up in DOS door"), std::string::npos) << log_text();
  EXPECT_EQ(ret_file(), "3");
}

TEST_F(DosRelay, DosBoxMissingIsReported) {
  DosBoxSettings s;
  s.dosbox = dir_ + "/no-such-dosbox";
  s.driver_path = dir_ + "/VEXDOOR.COM";
  set_dosbox_settings(s);
  start([&](Context& c) { EXPECT_EQ(run_door(c, dos_run()), -1); });
  ASSERT_TRUE(expect("Unable to run Game: DOSBox is not installed (the dosbox package)")) << seen_;
  thread_.join();
  EXPECT_EQ(ctx().in_door, 0);
}

}  // namespace
}  // namespace tarq
