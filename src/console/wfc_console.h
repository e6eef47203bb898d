#pragma once

#include <functional>
#include <string>

namespace tarq {

// The waiting-for-caller (WFC) console: the server's own terminal shows every
// channel and what its caller does, the call statistics, disk space and
// uptime, redrawn every second; from it the sysop logs in locally, watches
// (snoop) or chats with a caller, disconnects one, broadcasts, calls QWK
// networks, runs maintenance, the configuration, user and string editors, a
// shell and the [WFCKeys] commands, and shuts the server down.

// What the console asks of the server program, which owns those steps.
struct WfcHooks {
  // The telnet port the server listens on (the configured one may be 0: any).
  int telnet_port = 0;
  // The sysop chose to shut down (the callers were already told to leave).
  std::function<void()> stop_server;
  // Loads the string files into the running system; how many sets loaded.
  std::function<int()> reload_strings;
  // Database maintenance; the number of stores that could not be packed.
  std::function<int()> maintenance;
  // New email waiting for user n (the sysop's "Feedback Waiting").
  std::function<int(int user)> unread_email;
  // Starts a call-out of network i (0-based) on a thread of its own; false
  // when one of that network runs already. Empty while this build has no
  // QWK network call-out: the N key says so.
  std::function<bool(int network)> call_network;
  // The status line of network i; empty when there is none.
  std::function<std::string(int network)> network_status;
};

// Runs the console on the terminal until the sysop shuts the server down
// (stop_server is then called), wfc_stop is called, or the terminal is lost
// (a closed window: the server goes on without a console). The terminal's
// settings come back on every way out. 0 after a shut-down, 1 when the
// console ended for another reason (or could not start).
int wfc_console(const WfcHooks& hooks);

// From another thread: the console ends at its next look (within a second,
// or when the local operation running on it ends).
void wfc_stop();
bool wfc_stopping();

}  // namespace tarq
