#include "core/platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace tarq {
namespace {

sighandler_t current(int sig) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

volatile sig_atomic_t g_caught = 0;
void catch_signal(int) { g_caught = 1; }

TEST(Signals, PipeWritesFailInsteadOfEndingTheProcess) {
  platform_init_signals();
  EXPECT_EQ(SIG_IGN, current(SIGPIPE));
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  close(fds[0]);
  EXPECT_EQ(-1, write(fds[1], "x", 1));
  EXPECT_EQ(EPIPE, errno);
  close(fds[1]);
}

TEST(Signals, ConsoleGuardIgnoresInterruptAndQuitThenRestores) {
  struct sigaction sa {};
  sa.sa_handler = catch_signal;
  sigemptyset(&sa.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGQUIT, &sa, &old_quit);
  {
    ConsoleSignalsIgnored guard;
    EXPECT_EQ(SIG_IGN, current(SIGINT));
    EXPECT_EQ(SIG_IGN, current(SIGQUIT));
    raise(SIGINT);
    raise(SIGQUIT);
    EXPECT_EQ(0, g_caught);
  }
  EXPECT_EQ(catch_signal, current(SIGINT));
  EXPECT_EQ(catch_signal, current(SIGQUIT));
  raise(SIGINT);
  EXPECT_EQ(1, g_caught);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
}

}  // namespace
}  // namespace tarq
