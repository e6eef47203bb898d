#pragma once

namespace tarq {

// Why a session ends without returning through its callers.
enum class HangUpReason { kLostConnection, kForcedLogoff, kTimeLimit, kInactivity, kShutdown };

// The one non-local return of the system: thrown by the input and output calls
// when the session must end, caught only at the session driver and the few other
// return points (the editor's entry, the console's local operations). It is
// deliberately not derived from std::exception so that no `catch (const
// std::exception&)` swallows it.
struct HangUp {
  HangUpReason reason;
};

}  // namespace tarq
