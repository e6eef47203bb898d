#pragma once

#include <signal.h>

namespace tarq {

// Start-up signal setup for every program: SIGPIPE is ignored so that a write to
// a closed pipe or socket fails with EPIPE instead of ending the server.
void platform_init_signals();

// The server's control signals: SIGTERM and SIGINT ask it to stop, SIGHUP
// to read its configuration again. The handlers only note the signal and
// signal the eventfd `wake_fd` (both async-signal-safe); the main loop waits
// on that descriptor and takes what arrived with take_server_signals.
enum ServerSignal : int { kSignalStop = 1, kSignalReload = 2 };
void install_server_signals(int wake_fd);
// The ServerSignal bits noted since the last call (0 when none).
int take_server_signals();

// While the sysop's shell (or another interactive command) runs on the console,
// the terminal's interrupt and quit keys must reach only that command, not the
// server. Ignores SIGINT and SIGQUIT for its lifetime and puts back the previous
// actions afterwards. Process-wide; do not nest guards from two threads.
class ConsoleSignalsIgnored {
 public:
  ConsoleSignalsIgnored();
  ~ConsoleSignalsIgnored();
  ConsoleSignalsIgnored(const ConsoleSignalsIgnored&) = delete;
  ConsoleSignalsIgnored& operator=(const ConsoleSignalsIgnored&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace tarq
