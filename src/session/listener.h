#pragma once

#include <string>

#include "core/platform/socket.h"
#include "core/platform/wakeup.h"

namespace tarq {

// The telnet listener: accepts callers, gives each the lowest free channel
// (1..Nodes) and runs its session on a thread of its own.
struct Listener {
  Socket socket;
  WakeFd stop;  // listener_stop signals it
  int port = 0;
};

// Binds the port (0 picks a free one) at `bind_address` (empty: every IPv6
// and IPv4 address). 0; or -1 with the telnet-port-in-use flag set.
int listener_open(Listener& listener, int port, const std::string& bind_address);

// Accepts callers until listener_stop or the system goes down. Waits without
// polling: on the listening socket and the stop descriptor (and, while
// refusals wait to be summarised in BBS.LOG, until the next summary is due).
void listener_run(Listener& listener);
void listener_stop(Listener& listener);

// Why a caller cannot have a channel.
enum : int { kRefusedNoChannel = -1, kRefusedPerAddress = -2, kNotStarted = -3 };

// The channel a caller from `peer` gets: the lowest of 1..nodes whose entry
// is missing or not in use; kRefusedPerAddress when max_per_ip > 0 and that
// many sessions from the same address run already; kRefusedNoChannel when
// all are busy. Only the listener thread takes channels, so the answer holds
// until it does.
int pick_channel(const std::string& peer, int nodes, int max_per_ip);

// The line a refused caller gets before the connection closes, and the
// reason BBS.LOG gives.
const char* refusal_text(int reason);
const char* refusal_reason(int reason);

// Takes the channel for an accepted connection and starts its session thread.
// The channel, or a refusal code (the caller was told and the socket closed),
// or kNotStarted when no session thread could be started (that is logged).
int admit_caller(Socket socket, const std::string& peer);

// Session threads still running, and a wait (up to timeout_ms) for none.
int running_sessions();
bool wait_sessions_ended(int timeout_ms);

}  // namespace tarq
