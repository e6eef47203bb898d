#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace tarq {

// A wake-up descriptor (eventfd) that a session waits on beside its socket.
// Other threads call signal() when they queue a message, force a logoff or
// open chat; the waiting thread sees the descriptor readable and calls clear().
//
// A flag beside the descriptor says whether a signal is pending, so that the
// waiter's clear() before each look costs no system call when nothing was
// signalled (the usual case: a key arrived). The flag and the descriptor
// are set in two steps, so the descriptor can turn readable after a clear()
// that already took the flag: a wait that finds it readable calls drain().
class WakeFd {
 public:
  WakeFd();  // check valid(): creation can fail when descriptors run out
  ~WakeFd();
  WakeFd(WakeFd&& o) noexcept : fd_(o.fd_), pending_(o.pending_.exchange(false)) { o.fd_ = -1; }
  WakeFd& operator=(WakeFd&& o) noexcept;
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Safe from any thread and from a signal handler, never blocks; several
  // signals before a clear count once.
  void signal() const;
  // Takes every pending signal; true when there was one. No system call when
  // none was.
  bool clear() const;
  // Empties the descriptor after a wait found it readable; true when it held
  // a signal. The pending flag is left for clear() to take.
  bool drain() const;

 private:
  int fd_ = -1;
  mutable std::atomic<bool> pending_{false};
};

// Waits until at least one of fds is readable (or closed, or in error) or
// timeout_ms passes (negative: no limit). Negative entries are skipped. At most
// 30 descriptors. Returns a mask with bit i set for fds[i] ready, 0 on time-out,
// -1 on error. Signals do not shorten the wait.
int wait_readable(std::initializer_list<int> fds, int timeout_ms);
int wait_readable(const int* fds, int count, int timeout_ms);

// The same for descriptors watched for more than input: kWaitRead (bytes
// waiting, end of input, error), kWaitWrite (room to write, or the reader
// gone) and kWaitPeerClosed (the peer of a socket closed its side; bytes
// waiting do not count, so a reader that leaves them unread still learns of
// a hang-up). Bit i of the result for fds[i]; 0 on time-out, -1 on error.
inline constexpr int kWaitRead = 1, kWaitWrite = 2, kWaitPeerClosed = 4;
struct WaitFor {
  int fd = -1;  // negative: skipped
  int what = kWaitRead;
};
int wait_for(const WaitFor* fds, int count, int timeout_ms);

}  // namespace tarq
