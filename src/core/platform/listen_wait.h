#pragma once

#include <string>

#include "core/platform/socket.h"
#include "core/platform/wakeup.h"

namespace tarq {

// What wait_for_caller saw.
enum class ListenEvent {
  kCaller,   // *accepted holds the new connection, *peer its address
  kIdle,     // the time passed, or the caller left before the accept: look again
  kStopped,  // `stop` was signalled; it is left set for the caller to clear
  kFailed,   // the listening socket failed: stop listening
};

// One turn of a listener's loop: waits up to timeout_ms (negative: no limit)
// for a connection on `listener` or a signal on `stop`, and accepts it. When
// the accept fails while the listener stays readable (descriptors ran out)
// it pauses briefly before it answers kIdle, so a loop that calls it again
// does not spin.
ListenEvent wait_for_caller(int listener, const WakeFd& stop, int timeout_ms, Socket* accepted, std::string* peer);

}  // namespace tarq
