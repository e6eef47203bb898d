#include "core/platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/platform/signals.h"
#include "core/platform/wakeup.h"
#include "core/util/shell_quote.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Everything the child writes until its output closes (or 10 s pass).
std::string read_until_closed(ChildProcess& child) {
  std::string all;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    char buf[4096];
    long n = process_read(child, buf, sizeof buf);
    if (n < 0) break;
    if (n > 0) {
      all.append(buf, static_cast<size_t>(n));
      continue;
    }
    wait_readable({child.stdout_fd}, 1000);
  }
  return all;
}

// Reads until the output holds a full line.
std::string read_line(ChildProcess& child) {
  std::string all;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (all.find('\n') == std::string::npos && Clock::now() < deadline) {
    char c;
    long n = process_read(child, &c, 1);
    if (n < 0) break;
    if (n == 1)
      all += c;
    else
      wait_readable({child.stdout_fd}, 1000);
  }
  return all;
}

// A process is gone once it no longer exists or is a zombie waiting for a
// parent that is not us (the container's init may never reap it).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && line.size() > close_paren + 2 && line[close_paren + 2] == 'Z';
}

bool becomes_gone(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool reaped(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

std::set<int> open_fds() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  int own = dirfd(d);
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' && atoi(e->d_name) != own) fds.insert(atoi(e->d_name));
  closedir(d);
  return fds;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string helper(const char* name) { return shell_quote(std::string(TARQ_BUILD_DIR) + "/" + name); }

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init_signals();
    char tmpl[] = "/tmp/tarq_proc_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ProcessTest, PipedChildEchoesInputAndMergesStderr) {
  ChildProcess child;
  ASSERT_EQ(0, process_start(child, "cat; echo to-stderr >&2", "", true));
  EXPECT_TRUE(child.piped);
  EXPECT_EQ(1, process_running(child));
  // Our ends never block.
  EXPECT_TRUE(fcntl(child.stdin_fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(child.stdout_fd, F_GETFL) & O_NONBLOCK);
  char buf[16];
  EXPECT_EQ(0, process_read(child, buf, sizeof buf));  // nothing yet, no wait

  EXPECT_EQ(12, process_write(child, "hello\nworld\n", 12));
  EXPECT_EQ("hello\n", read_line(child));
  close(child.stdin_fd);  // end of input: cat ends, the shell goes on
  child.stdin_fd = -1;
  EXPECT_EQ("world\nto-stderr\n", read_until_closed(child));
  EXPECT_EQ(-1, process_read(child, buf, sizeof buf));
  EXPECT_EQ(-1, process_write(child, "x", 1));
  pid_t pid = child.pid;
  EXPECT_EQ(0, process_close(child));
  EXPECT_TRUE(reaped(pid));
}

// A door on a terminal: it sees a terminal (so C stdio flushes its prompt
// before a read), gets lines without the CR, no echo, and Ctrl-D alone ends
// its input; it leads a session of its own, so its group goes with it.
TEST_F(ProcessTest, TerminalChildReadsLinesWithoutEchoAndEndsItsGroup) {
  ChildProcess child;
  const std::string pidfile = (dir / "pids").string();
  ASSERT_EQ(0, process_start(child,
                             "test -t 0 && test -t 1 && echo tty; sleep 60 & echo $! > " + pidfile +
                                 "; read a; printf '[%s]\\n' \"$a\"; cat; echo eof",
                             "", ChildIo::kTerminal));
  EXPECT_TRUE(child.terminal);
  EXPECT_EQ("tty\n", read_line(child));
  const std::string lines = "one two\r\nthree\r\n\x04\r\n";
  EXPECT_EQ(static_cast<long>(lines.size()), process_write(child, lines.data(), lines.size()));
  // No echo, the CR dropped, LF left as LF (no output processing).
  EXPECT_EQ("[one two]\n", read_line(child));
  EXPECT_EQ("three\n", read_line(child));
  EXPECT_EQ("eof\n", read_line(child));
  pid_t sleeper = 0;
  for (int i = 0; i < 100 && !sleeper; ++i) {
    sleeper = atoi(file_text(pidfile).c_str());
    if (!sleeper) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(sleeper, 0);
  // Closing our side hangs the terminal up: let the shell finish first.
  for (int i = 0; i < 250 && process_running(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, process_close(child));
  EXPECT_TRUE(becomes_gone(sleeper)) << "what the door left running in its session goes with it";
}

TEST_F(ProcessTest, UnpipedChildReadsAsRunningThenEnded) {
  ChildProcess child;
  // Its input is /dev/null: `read` ends at once and does not wait for us.
  ASSERT_EQ(0, process_start(child, "read x; sleep 1; exit 4", "", false));
  char buf[4];
  EXPECT_EQ(0, process_read(child, buf, sizeof buf));
  EXPECT_EQ(0, process_write(child, "x\n", 2));
  ASSERT_TRUE(wait_readable({child.pid_fd}, 5000) > 0 || child.pid_fd < 0);
  for (int i = 0; i < 500 && process_running(child); ++i) usleep(10000);
  EXPECT_EQ(0, process_running(child));
  EXPECT_EQ(-1, process_read(child, buf, sizeof buf));
  EXPECT_EQ(4, process_close(child));
}

TEST_F(ProcessTest, EndingTheChildEndsItsWholeGroup) {
  // The shell starts a grandchild in the background and reports its pid.
  struct Case {
    const char* name;
    const char* command;
    bool kill_first;
  };
  const Case cases[] = {
      {"killed", "sleep 60 & echo $!; wait", true},
      {"closed while running", "sleep 60 & echo $!; wait", false},
      {"leader already ended", "sleep 60 & echo $!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    ASSERT_EQ(0, process_start(child, c.command, "", true));
    EXPECT_EQ(child.pid, getpgid(child.pid));  // a group of its own
    std::string line = read_line(child);
    ASSERT_FALSE(line.empty());
    pid_t grandchild = std::stoi(line);
    EXPECT_EQ(child.pid, getpgid(grandchild));
    pid_t pid = child.pid;
    auto start = Clock::now();
    if (c.kill_first) {
      process_kill(child);
      EXPECT_TRUE(becomes_gone(grandchild));
    }
    int code = process_close(child);
    if (c.kill_first) {
      EXPECT_EQ(128 + SIGKILL, code);
    }
    EXPECT_TRUE(reaped(pid));
    EXPECT_TRUE(becomes_gone(grandchild));
    // Closing our ends does not end a shell stuck in `wait`: it takes the 5 s.
    if (!c.kill_first && std::string(c.name) == "closed while running") {
      EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kCloseWaitMs - 200));
    }
  }
}

TEST_F(ProcessTest, CloseGivesUpOnAChildThatIgnoresItsInputAfterFiveSeconds) {
  ChildProcess child;
  ASSERT_EQ(0, process_start(child, "trap '' TERM HUP; exec sleep 30", "", true));
  pid_t pid = child.pid;
  auto start = Clock::now();
  EXPECT_EQ(128 + SIGKILL, process_close(child));
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(4800));
  EXPECT_LT(took, std::chrono::milliseconds(7000));
  EXPECT_TRUE(reaped(pid));
  EXPECT_EQ(-1, child.pid);
  EXPECT_EQ(-1, process_close(child));  // a second close has nothing to do
}

TEST_F(ProcessTest, DestroyingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    ChildProcess child;
    ASSERT_EQ(0, process_start(child, "exec sleep 60", "", false));
    pid = child.pid;
  }
  EXPECT_TRUE(reaped(pid));
  EXPECT_TRUE(process_gone(pid));
}

TEST_F(ProcessTest, ChildInheritsOnlyStandardDescriptorsAndThePassedOne) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
  // Even a descriptor someone forgot to make close-on-exec must not leak.
  int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);

  struct Case {
    int pass;
    std::string want;
  };
  const Case cases[] = {{-1, "0\n1\n2\n"}, {pair[1], "0\n1\n2\n3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    ChildProcess child;
    std::string cmd = helper("fd_list_helper") + (c.pass >= 0 ? " 3" : "");
    ASSERT_EQ(0, process_start(child, cmd, "", true, c.pass));
    EXPECT_EQ(c.pass >= 0 ? 3 : -1, child.passed_fd);
    EXPECT_EQ(c.want, read_until_closed(child));
    EXPECT_EQ(0, process_close(child));
  }
  // The passed copy is the caller's own connection.
  char buf[8] = {};
  ASSERT_EQ(5, recv(pair[0], buf, sizeof buf, MSG_DONTWAIT));
  EXPECT_STREQ("hello", buf);
  close(leaked);
  close(pair[0]);
  close(pair[1]);
}

TEST_F(ProcessTest, FailedStartLeavesNothingBehind) {
  std::set<int> before = open_fds();
  ChildProcess child;
  EXPECT_EQ(-1, process_start(child, "true", (dir / "missing").string(), true));
  EXPECT_EQ(-1, child.pid);
  EXPECT_EQ(before, open_fds());
  // A record in use is not started over.
  ASSERT_EQ(0, process_start(child, "exec sleep 60", "", true));
  ChildProcess& same = child;
  EXPECT_EQ(-1, process_start(same, "true", "", true));
  process_kill(child);
  EXPECT_EQ(128 + SIGKILL, process_close(child));
  EXPECT_EQ(before, open_fds());
}

TEST_F(ProcessTest, RunCommandReturnsExitCodes) {
  struct Case {
    std::string command;
    std::string folder;
    int want;
  };
  const Case cases[] = {
      {"exit 0", "", 0},
      {"exit 3", "", 3},
      {"exit 255", "", 255},
      {"kill -TERM $$", "", 128 + SIGTERM},
      {"no_such_command_tarq_xyz 2>/dev/null", "", 127},
      {"true", (dir / "missing").string(), -1},
      {"test \"$(pwd)\" = " + shell_quote(dir.string()), dir.string(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, run_command(c.command, c.folder)) << c.command;
}

TEST_F(ProcessTest, ChildrenStartWithDefaultSignals) {
  // The server ignores SIGPIPE and, while the sysop's shell runs, SIGINT; a
  // command must not inherit either.
  ConsoleSignalsIgnored guard;
  EXPECT_EQ(128 + SIGINT, run_command("kill -INT $$; exit 0", ""));
  EXPECT_EQ(128 + SIGPIPE, run_command("kill -PIPE $$; exit 0", ""));
  ChildProcess child;
  ASSERT_EQ(0, process_start(child, "kill -INT $$; exit 0", "", true));
  EXPECT_EQ(128 + SIGINT, process_close(child));
}

TEST(ProcessThreads, ConcurrentStartsLeakNoDescriptors) {
  platform_init_signals();
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::vector<std::string> failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int r = 0; r < kRounds; ++r) {
        ChildProcess child;
        if (process_start(child, helper("fd_list_helper"), "", true) != 0) {
          failures[t].push_back("start failed");
          continue;
        }
        std::string seen = read_until_closed(child);
        if (seen != "0\n1\n2\n") failures[t].push_back(seen);
        if (process_close(child) != 0) failures[t].push_back("exit code");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
}

}  // namespace
}  // namespace tarq
