#pragma once

#include "session/context.h"

namespace tarq {

// How the IRC client ended.
enum class IrcEnd {
  kNotConnected,  // no server list, no choice, or no connection
  kClosed,        // the server closed the link (or /I)
  kQuit,          // the caller typed /Q: the menus go back to MAIN
};

// The IRC session of a caller: picks a server of IRC-S.CFG, registers and
// relays between the caller and the server until /Q, /I or the server
// closes. The connection lives in this call: a caller who drops (the
// session's HangUp) ends it at once, with a QUIT sent when the link still
// takes it.
IrcEnd irc_client(Context& context);

// How long connecting to a server may take.
inline constexpr int kIrcConnectMs = 10000;

}  // namespace tarq
