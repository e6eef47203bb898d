#include "core/platform/signals.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace tarq {

namespace {

std::atomic<int> g_server_signals{0};
std::atomic<int> g_server_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void on_server_signal(int sig) {
  const int saved_errno = errno;
  g_server_signals.fetch_or(sig == SIGHUP ? kSignalReload : kSignalStop);
  const int fd = g_server_wake_fd.load();
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof one);
    (void)ignored;
  }
  errno = saved_errno;
}

void set_ignored(int sig, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

}  // namespace

void platform_init_signals() { set_ignored(SIGPIPE, nullptr); }

void install_server_signals(int wake_fd) {
  g_server_wake_fd = wake_fd;
  struct sigaction sa {};
  sa.sa_handler = on_server_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int take_server_signals() { return g_server_signals.exchange(0); }

ConsoleSignalsIgnored::ConsoleSignalsIgnored() {
  set_ignored(SIGINT, &old_int_);
  set_ignored(SIGQUIT, &old_quit_);
}

ConsoleSignalsIgnored::~ConsoleSignalsIgnored() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

}  // namespace tarq
