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
// all are busy. The answer holds only while nobody else admits a caller:
// admit_caller takes it under the admission lock.
int pick_channel(const std::string& peer, int nodes, int max_per_ip);

// The line a refused caller gets before the connection closes, and the
// reason BBS.LOG gives.
const char* refusal_text(int reason);
const char* refusal_reason(int reason);

// Takes the channel for an accepted connection and starts its session thread.
// The channel, or a refusal code (the caller was told and the socket closed),
// or kNotStarted when no session thread could be started (that is logged).
// Every listener admits through here or admit_raw_caller: the pick and the
// taking of a channel are one step under a lock they share.
int admit_caller(Socket socket, const std::string& peer);

// A caller who came by a transport that carries plain 8-bit bytes (SSH, the
// web terminal): its protocol thread keeps the other end of a socketpair and
// relays.
struct RawCaller {
  std::string peer;           // remote address: per-address limits, logs, the login guard
  std::string terminal_type;  // from the transport (pty request, the page)
  int columns = 80;
  int rows = 24;
  std::string via;           // "SSH", "web": how BBS.LOG names the way in
  std::string login_handle;  // an account the transport already authenticated by its board password; empty: ask
};

// admit_caller for a caller whose bytes arrive on `socket` with no telnet
// layer: 0xFF is data both ways and nothing is negotiated; CR LF folding and
// the caller's character set apply as on telnet; transfers pass bytes
// untouched. The terminal type and size are the caller's before the session
// starts. Same results as admit_caller; a refused caller's line is written
// into `socket`, and logging the refusal is the transport's (it knows its
// own flood rules). The session ends by closing its end; closing the other
// end hangs the session up.
int admit_raw_caller(Socket socket, const RawCaller& caller);

// A new window size from a raw transport (SSH window-change, the page's
// resize), from any thread: the session takes it at its next wait, which
// wakes a full-screen display. Ignored when the channel is not in use or
// both sizes are out of range.
void set_caller_window(int channel, int columns, int rows);

// Session threads still running, and a wait (up to timeout_ms) for none.
int running_sessions();
bool wait_sessions_ended(int timeout_ms);

}  // namespace tarq
