#include "core/platform/listen_wait.h"

#include "core/platform/thread.h"

namespace tarq {

namespace {
// Long enough to let a thread close a descriptor, short enough that a caller
// arriving meanwhile hardly notices.
constexpr int kAcceptFailPauseMs = 20;
}  // namespace

ListenEvent wait_for_caller(int listener, const WakeFd& stop, int timeout_ms, Socket* accepted, std::string* peer) {
  const int ready = wait_readable({listener, stop.fd()}, timeout_ms);
  if (ready < 0) return ListenEvent::kFailed;
  // A stop that other threads watch too (the FTP server's) must stay set.
  if (ready & 2) return ListenEvent::kStopped;
  if (ready == 0) return ListenEvent::kIdle;
  *accepted = socket_accept(listener, 0, peer);
  if (accepted->valid()) return ListenEvent::kCaller;
  sleep_ms(kAcceptFailPauseMs);
  return ListenEvent::kIdle;
}

}  // namespace tarq
