#include "core/platform/console.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/platform/clock.h"

namespace tarq {
namespace {

// Puts a pipe on standard input for the test, so the key reader can be fed.
class PipedStdin {
 public:
  PipedStdin() {
    saved_ = dup(0);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      write_fd_ = fds[1];
    }
  }
  ~PipedStdin() {
    close_writer();
    dup2(saved_, 0);
    close(saved_);
  }
  bool ok() const { return write_fd_ >= 0; }
  void send(const std::string& s) { ASSERT_EQ(write(write_fd_, s.data(), s.size()), ssize_t(s.size())); }
  void close_writer() {
    if (write_fd_ >= 0) close(write_fd_);
    write_fd_ = -1;
  }

 private:
  int saved_ = -1;
  int write_fd_ = -1;
};

double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

TEST(ConsoleRead, TimeOutWaitsWithoutSpinning) {
  PipedStdin in;
  ASSERT_TRUE(in.ok());
  int64_t start = monotonic_ms();
  double cpu = cpu_ms();
  EXPECT_EQ(console_read_key(200), kKeyTimeout);
  int64_t took = monotonic_ms() - start;
  EXPECT_GE(took, 195);
  EXPECT_LT(took, 1000);
  EXPECT_LT(cpu_ms() - cpu, 50.0);
  EXPECT_EQ(console_read_key(0), kKeyTimeout);
}

TEST(ConsoleRead, BareEscapeResolvesAfterShortPause) {
  PipedStdin in;
  ASSERT_TRUE(in.ok());
  in.send("\x1b");
  int64_t start = monotonic_ms();
  EXPECT_EQ(console_read_key(5000), 27);
  int64_t took = monotonic_ms() - start;
  EXPECT_GE(took, 40);
  EXPECT_LT(took, 1000);
  // A whole sequence does not wait at all; a key already read comes at once
  // even with a zero time-out.
  in.send("\x1b[6~\x1bOPz");
  EXPECT_EQ(console_read_key(0), kKeyPageDown);
  EXPECT_EQ(console_read_key(0), kKeyF1);
  EXPECT_EQ(console_read_key(0), 'z');
}

TEST(ConsoleRead, EndOfInputIsMinusOneAfterPendingKeys) {
  PipedStdin in;
  ASSERT_TRUE(in.ok());
  in.send("a\xC3\xA9\x1b");
  in.close_writer();
  EXPECT_EQ(console_read_key(-1), 'a');
  EXPECT_EQ(console_read_key(-1), 0x82);
  EXPECT_EQ(console_read_key(-1), 27);
  EXPECT_EQ(console_read_key(-1), kKeyTimeout);
}

TEST(ConsoleReadThreads, NegativeTimeOutWaitsForTheKey) {
  PipedStdin in;
  ASSERT_TRUE(in.ok());
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One write: a sequence split across writes would race the escape wait.
    in.send("\x1b[1;5A");
  });
  int64_t start = monotonic_ms();
  EXPECT_EQ(console_read_key(-1), kKeyUp);
  EXPECT_GE(monotonic_ms() - start, 290);
  typist.join();
}

TEST(ConsoleSize, FallsBackWhenNotATerminal) {
  // Under the test runner standard output is a pipe or file, not a terminal,
  // unless run by hand; either way the figures are usable.
  int cols = 0, rows = 0;
  console_size(&cols, &rows);
  if (!isatty(1) && !isatty(0)) {
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(rows, 25);
  }
  EXPECT_GT(cols, 0);
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace tarq
