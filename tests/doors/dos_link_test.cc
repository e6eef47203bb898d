#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doors/door_command.h"
#include "doors/dos_door.h"
#include "doors/dosbox_door.h"
#include "doors/dosbox_setup.h"
#include "doors/nullmodem_link.h"

namespace tarq {
namespace dos_link_test {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

// What DOSBox sends, cut into reads anywhere: data, line reports, the hang-up.
TEST(NullmodemLink, DecoderSplitsDataFromLineReports) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string data;
    int lines;
    bool dropped;
  };
  const Case cases[] = {
      {"plain data", {"hello\r\n"}, "hello\r\n", -1, false},
      {"a doubled 255 is one data byte", {bytes({'a', 0xFF, 0xFF, 'b'})}, bytes({'a', 0xFF, 'b'}), -1, false},
      {"an escape split over two reads", {bytes({'a', 0xFF}), bytes({0xFF, 'b'})}, bytes({'a', 0xFF, 'b'}), -1,
       false},
      {"a report split over two reads", {bytes({'x', 0xFF}), bytes({0x03, 'y'})}, "xy", 3, false},
      {"reports before DTR is raised are no hang-up", {bytes({0xFF, 0, 0xFF, 0, 0xFF, 1})}, "", 1, false},
      {"DTR raised, then dropped: the door hung up",
       {bytes({0xFF, 0, 0xFF, 3, 'b', 'y', 'e', 0xFF, 1})}, "bye", 1, true},
      {"RTS alone changing is no hang-up", {bytes({0xFF, 3, 0xFF, 2, 0xFF, 3})}, "", 3, false},
      {"a data 255 after a report", {bytes({0xFF, 3, 0xFF, 0xFF})}, bytes({0xFF}), 3, false},
  };
  for (const Case& c : cases) {
    NullmodemDecoder decoder;
    std::string data;
    for (const std::string& r : c.reads) decoder.feed(r, data);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(decoder.lines(), c.lines) << c.what;
    EXPECT_EQ(decoder.dtr_dropped(), c.dropped) << c.what;
  }
}

TEST(NullmodemLink, DataAndCarrierForDosBox) {
  EXPECT_EQ(nullmodem_escape(bytes({'a', 0xFF, 'b', 0xFF, 0xFF})), bytes({'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(nullmodem_escape(std::string("\r\n\0x", 4)), std::string("\r\n\0x", 4));  // no line-end folding
  EXPECT_EQ(nullmodem_lines(true), bytes({0xFF, kLineCts | kLineDsr}));
  EXPECT_EQ(nullmodem_lines(false), bytes({0xFF, 0}));
  // What the decoder of the other side makes of it: the bytes come back.
  NullmodemDecoder back;
  std::string data;
  back.feed(nullmodem_escape(bytes({0xFF, 1, 0xFF})), data);
  EXPECT_EQ(data, bytes({0xFF, 1, 0xFF}));
}

TEST(NullmodemLink, CallerKeysLoseTheLineFeedAfterACarriageReturn) {
  struct Case {
    std::vector<std::string> chunks;
    std::string out;
  };
  const Case cases[] = {
      {{"ab\r\ncd"}, "ab\rcd"},
      {{std::string("x\r\0y", 4)}, "x\ry"},
      {{"x\r", "\ny"}, "x\ry"},          // the CR ended the previous chunk
      {{"\n\n\r\r\n"}, "\n\n\r\r"},      // an LF alone stays; only the one after a CR goes
      {{"a\r", "b\n"}, "a\rb\n"},
      {{std::string("\r\0\0", 3)}, std::string("\r\0", 2)},
  };
  for (const Case& c : cases) {
    CallerKeyFold fold;
    std::string out;
    for (std::string chunk : c.chunks) {
      fold.fold(chunk);
      out += chunk;
    }
    EXPECT_EQ(out, c.out);
  }
}

TEST(DosBoxSetup, DosNamesAndDrives) {
  struct NameCase {
    const char* name;
    bool dos;
  };
  const NameCase names[] = {{"GAME.EXE", true},   {"sampdoor.com", true}, {"A", true},        {"LONGNAME1.COM", false},
                            {"GAME.EXEC", false}, {"GAME.", false},       {".COM", false},    {"MY GAME.EXE", false},
                            {"A.B.C", false},     {"WHAT?.EXE", false},   {"", false}};
  for (const NameCase& n : names) EXPECT_EQ(is_dos_name(n.name), n.dos) << n.name;

  DosDrives d;
  EXPECT_EQ(d.add("/bbs/doors/lord/"), 'C');
  EXPECT_EQ(d.add("/bbs/TEMP/NODE2"), 'D');
  EXPECT_EQ(d.add("/bbs/TEMP/NODE2/"), 'D');  // the same folder, the same drive
  EXPECT_EQ(d.add("/bbs"), 'E');
  EXPECT_EQ(d.dos_path("/bbs/doors/lord"), "C:\\");
  EXPECT_EQ(d.dos_path("/bbs/doors/lord/lord.exe"), "C:\\LORD.EXE");
  EXPECT_EQ(d.dos_path("/bbs/TEMP/NODE2/"), "D:\\");
  EXPECT_EQ(d.dos_path("/bbs/doors/lord/data/x.dat"), "");   // only the drive's own files
  EXPECT_EQ(d.dos_path("/bbs/doors/lord/longname1.exe"), "");  // no DOS name
  EXPECT_EQ(d.dos_path("/elsewhere/GAME.EXE"), "");
  for (int i = 0; i < 21; ++i) d.add("/f" + std::to_string(i));
  EXPECT_EQ(d.add("/one/too/many"), '\0');
}

TEST(DosBoxSetup, DoorPathsGiveEachFolderADrive) {
  const DosDoorPaths p =
      dos_door_paths("/bbs/doors/game", "/bbs/TEMP/NODE1", "/bbs/TEMP/NODE1", "/bbs", "/opt/dos/GAME.EXE");
  ASSERT_EQ(p.drives.drives().size(), 4u);
  EXPECT_EQ(p.program, "F:\\GAME.EXE");
  EXPECT_EQ(p.drop, "D:\\");
  EXPECT_EQ(p.main, "E:\\");
  EXPECT_EQ(dos_door_paths("/d", "/w", "/w", "/m", "GAME").program, "GAME");  // DOS searches for it
  EXPECT_EQ(dos_door_paths("/d", "/w", "/w", "/m", "/d/a long name.exe").program, "");

  // The codes in a DOS door's command give DOS paths.
  DoorValues v;
  v.drop_folder = "D:\\";
  v.main_path = "E:\\";
  EXPECT_EQ(expand_door_codes("GAME.EXE %F /P%D /M%M", v, false), "GAME.EXE D:\\DOOR32.SYS /PD:\\ /ME:\\");

  // vexdoor.ENV with a drop folder that is a whole drive: no doubled separator.
  const std::string env = vexdoor_env("C:\\GAME.EXE", "D:\\", 1, "E:\\", 1706659200);
  EXPECT_NE(env.find("DSZLOG=D:\\PROTOCOL.LOG\r\n"), std::string::npos) << env;
  EXPECT_NE(env.find("PCBDRIVE=D:\r\nPCBDIR=\\\r\n"), std::string::npos) << env;
}

TEST(DosBoxSetup, ConfigurationCapsTheCpuAndRunsTheDriver) {
  DosBoxRun run;
  run.drives = {{'C', "/bbs/doors/game"}, {'D', "/bbs/TEMP/NODE1"}};
  run.port = 40123;
  run.cycles = 2500;
  run.start_dos_folder = "C:\\";
  run.driver_dos_path = "D:\\VEXDOOR.COM";
  run.env_dos_path = "D:\\VEXDOOR.ENV";
  run.node = 101;
  const std::string conf = dosbox_config(run);
  EXPECT_NE(conf.find("cycles=fixed 2500\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("serial1=nullmodem server:127.0.0.1 port:40123\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("nosound=true"), std::string::npos);
  EXPECT_EQ(conf.find('\r'), std::string::npos);
  // The autoexec in order: drives, the start drive, the driver, the end.
  const size_t auto_at = conf.find("[autoexec]\n");
  ASSERT_NE(auto_at, std::string::npos);
  EXPECT_EQ(conf.substr(auto_at),
            "[autoexec]\nmount C \"/bbs/doors/game\"\nmount D \"/bbs/TEMP/NODE1\"\nC:\ncd \\\n"
            "D:\\VEXDOOR.COM D:\\VEXDOOR.ENV NT 101 12\nexit\n");
  run.drives.push_back({'E', "/bbs/odd\"name"});
  EXPECT_EQ(dosbox_config(run), "");  // a quote would end the mount's folder early
}

TEST(DosBoxSetup, ResultFromTheWorkFiles) {
  const std::string dir = ::testing::TempDir() + "dos_result_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; };
  auto clear = [&] {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  };
  std::string reason;
  EXPECT_EQ(read_dos_result(dir, 137, reason), 137);  // no RET: DOSBox's own code
  write("VEXDOOR.RET", "3");
  EXPECT_EQ(read_dos_result(dir, 0, reason), 3);
  EXPECT_EQ(reason, "");
  clear();
  write("VEXDOOR.RET", "-1");
  write("VEXDOOR.ERR", "2\r\nNo such file or directory  \r\n");
  EXPECT_EQ(read_dos_result(dir, 255, reason), -1);
  EXPECT_EQ(reason, "No such file or directory");
  clear();
  write("vexdoor.RET", "junk");
  EXPECT_EQ(read_dos_result(dir, 9, reason), 9);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dos_link_test
}  // namespace tarq
