#include "core/platform/wakeup.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarq {

WakeFd::WakeFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) close(fd_);
}

WakeFd& WakeFd::operator=(WakeFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
    pending_ = o.pending_.exchange(false);
  }
  return *this;
}

void WakeFd::signal() const {
  if (fd_ < 0) return;
  // A signal already pending has written (or is about to write) the
  // descriptor; the waiter takes both at once.
  if (pending_.exchange(true, std::memory_order_acq_rel)) return;
  uint64_t one = 1;
  // EAGAIN only when the counter is near overflow: it is readable then anyway.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeFd::clear() const {
  if (fd_ < 0) return false;
  if (!pending_.exchange(false, std::memory_order_acq_rel)) return false;
  drain();
  return true;
}

bool WakeFd::drain() const {
  if (fd_ < 0) return false;
  uint64_t value = 0;
  for (;;) {
    ssize_t n = read(fd_, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

int wait_readable(const int* fds, int count, int timeout_ms) {
  constexpr int kMax = 30;
  if (count < 0 || count > kMax) return -1;
  WaitFor w[kMax];
  for (int i = 0; i < count; ++i) w[i] = WaitFor{fds[i], kWaitRead};
  return wait_for(w, count, timeout_ms);
}

int wait_for(const WaitFor* fds, int count, int timeout_ms) {
  constexpr int kMax = 30;
  if (count < 0 || count > kMax) return -1;
  pollfd p[kMax];
  for (int i = 0; i < count; ++i) {
    short events = 0;
    if (fds[i].what & kWaitRead) events |= POLLIN;
    if (fds[i].what & kWaitWrite) events |= POLLOUT;
    if (fds[i].what & kWaitPeerClosed) events |= POLLRDHUP;
    p[i] = pollfd{fds[i].fd, events, 0};
  }
  const bool unlimited = timeout_ms < 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
  for (;;) {
    int wait = -1;
    if (!unlimited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    int r = poll(p, static_cast<nfds_t>(count), wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    int mask = 0;
    for (int i = 0; i < count; ++i) {
      if (p[i].revents & POLLNVAL) return -1;
      if (p[i].revents) mask |= 1 << i;
    }
    return mask;
  }
}

int wait_readable(std::initializer_list<int> fds, int timeout_ms) {
  return wait_readable(fds.begin(), static_cast<int>(fds.size()), timeout_ms);
}

}  // namespace tarq
