#pragma once

#include "core/hangup.h"
#include "session/context.h"

namespace tarq {

// What runs a caller's session after the telnet negotiation: the login, which
// goes on into the menus and returns when the caller leaves. Registered at
// start-up; without one the session ends right after the negotiation.
using LoginStep = void (*)(Context& context);
void set_login_step(LoginStep step);
LoginStep login_step();

// Runs one session on a context prepared by context_init with in_use, socket,
// local and the remote address set. Returns when the line is free again: the
// session ended normally or by HangUp, the minutes were charged (when logged
// on), the socket is closed and queued messages are dropped. The starter then
// clears in_use.
Context& session_driver(Context& context);

// Sends the pending output and marks the session hung up; then throws HangUp
// when the session driver is there to catch it, else returns 0.
int hang_up(Context& context, HangUpReason reason = HangUpReason::kLostConnection);

// The logoff accounting of a logged-on session: minutes online added to the
// user's counters, CostPerMinute taken from the credits of users below sysop
// level, the record saved and "%s logged off (%d min)" logged. Returns the
// minutes charged. Does nothing (returns -1) when nobody is logged on.
int charge_logoff(Context& context);

}  // namespace tarq
