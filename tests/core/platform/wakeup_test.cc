#include "core/platform/wakeup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) r = fds[0], w = fds[1];
  }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
};

TEST(WakeFd, SignalsCoalesceUntilCleared) {
  WakeFd wake;
  ASSERT_TRUE(wake.valid());
  EXPECT_TRUE(fcntl(wake.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(wake.clear());
  EXPECT_EQ(0, wait_readable({wake.fd()}, 0));
  wake.signal();
  wake.signal();
  EXPECT_EQ(1, wait_readable({wake.fd()}, 0));
  EXPECT_TRUE(wake.clear());
  EXPECT_FALSE(wake.clear());
  EXPECT_EQ(0, wait_readable({wake.fd()}, 0));

  WakeFd moved = std::move(wake);
  EXPECT_FALSE(wake.valid());
  moved.signal();
  EXPECT_TRUE(moved.clear());
}

TEST(WaitReadable, MaskTellsWhichBecameReady) {
  Pipe a, b, c;
  ASSERT_EQ(1, write(b.w, "x", 1));
  EXPECT_EQ(0b010, wait_readable({a.r, b.r, c.r}, 1000));
  ASSERT_EQ(1, write(c.w, "x", 1));
  EXPECT_EQ(0b110, wait_readable({a.r, b.r, c.r}, 1000));
  // Negative entries are placeholders (a session without a socket).
  EXPECT_EQ(0b100, wait_readable({-1, a.r, c.r}, 1000));
  // A closed writer counts as ready: the reader sees the end.
  close(a.w);
  a.w = -1;
  EXPECT_EQ(0b001, wait_readable({a.r}, 1000));
  // A descriptor that is not open is an error, not a wait.
  EXPECT_EQ(-1, wait_readable({b.r, 1000000}, 1000));
  int too_many[31] = {};
  EXPECT_EQ(-1, wait_readable(too_many, 31, 0));
}

TEST(WaitReadable, TimesOutAfterTheGivenTime) {
  Pipe a;
  auto start = Clock::now();
  EXPECT_EQ(0, wait_readable({a.r}, 120));
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(115));
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(WakeThreads, SignalFromAnotherThreadEndsAnUnlimitedWait) {
  WakeFd wake;
  Pipe idle;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake.signal();
  });
  EXPECT_EQ(0b10, wait_readable({idle.r, wake.fd()}, -1));
  EXPECT_TRUE(wake.clear());
  other.join();
}

}  // namespace
}  // namespace tarq
