#pragma once

#include <functional>
#include <initializer_list>

#include "core/hangup.h"
#include "core/platform/wakeup.h"
#include "session/context.h"

namespace tarq {

// Runs one session on a context prepared by context_init with in_use, socket,
// local and the remote address set: the telnet negotiation, then
// services().session (login, menus, logoff). Returns when the line is free
// again: the session ended normally or by HangUp, its waiting tasks ran,
// services().end_of_session charged the minutes (when logged on), the socket
// is closed and queued messages are dropped. The starter then clears in_use.
Context& session_driver(Context& context);

// Runs `body` as a return point of the session: a HangUp thrown inside ends
// it here, after the guards on the way have run. Every session runs under
// one (the session driver; the console's editor and test sessions call it
// themselves), so hang_up never returns. True when `body` returned, false
// when it ended by hang-up. Points may nest; the innermost catches.
bool run_hangup_point(Context& context, const std::function<void(Context&)>& body);

// True while a return point runs on this session.
bool hangup_point_active(const Context& context);

// Sends the pending output, marks the session hung up and throws HangUp to
// the innermost return point.
[[noreturn]] void hang_up(Context& context, HangUpReason reason = HangUpReason::kLostConnection);

// Waits until one of `fds` is readable (bit i of the result for fds[i]; -1
// entries are skipped), the session is woken (kSessionWoke; the wake-up is
// taken) or `timeout_ms` passes (0; -1 waits without limit). -1 on error.
// For loops that watch a program or a file beside the session.
inline constexpr int kSessionWoke = 1 << 30;
int wait_readable_or_woken(Context& context, std::initializer_list<int> fds, int timeout_ms);
// The same with what to watch per descriptor (core/platform/wakeup.h).
int wait_ready_or_woken(Context& context, std::initializer_list<WaitFor> fds, int timeout_ms);

}  // namespace tarq
