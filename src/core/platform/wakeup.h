#pragma once

#include <cstdint>
#include <initializer_list>

namespace tarq {

// A wake-up descriptor (eventfd) that a session waits on beside its socket.
// Other threads call signal() when they queue a message, force a logoff or
// open chat; the waiting thread sees the descriptor readable and calls clear().
class WakeFd {
 public:
  WakeFd();  // check valid(): creation can fail when descriptors run out
  ~WakeFd();
  WakeFd(WakeFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  WakeFd& operator=(WakeFd&& o) noexcept;
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Safe from any thread, never blocks; several signals before a clear count once.
  void signal() const;
  // Takes every pending signal; true when there was one.
  bool clear() const;

 private:
  int fd_ = -1;
};

// Waits until at least one of fds is readable (or closed, or in error) or
// timeout_ms passes (negative: no limit). Negative entries are skipped. At most
// 30 descriptors. Returns a mask with bit i set for fds[i] ready, 0 on time-out,
// -1 on error. Signals do not shorten the wait.
int wait_readable(std::initializer_list<int> fds, int timeout_ms);
int wait_readable(const int* fds, int count, int timeout_ms);

}  // namespace tarq
