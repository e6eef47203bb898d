#include "core/platform/signals.h"

namespace tarq {

namespace {

void set_ignored(int sig, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

}  // namespace

void platform_init_signals() { set_ignored(SIGPIPE, nullptr); }

ConsoleSignalsIgnored::ConsoleSignalsIgnored() {
  set_ignored(SIGINT, &old_int_);
  set_ignored(SIGQUIT, &old_quit_);
}

ConsoleSignalsIgnored::~ConsoleSignalsIgnored() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

}  // namespace tarq
