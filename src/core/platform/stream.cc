#include "core/platform/stream.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/clock.h"

namespace tarq {

namespace {

// poll for one event, restarting after signals with the time that is left.
// The revents, 0 on time-out, -1 on error.
int poll_for(int fd, short events, int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - monotonic_ms();
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, wait);
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

StreamFd stream_fd(int fd) {
  struct stat st;
  return StreamFd{fd, fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)};
}

long stream_read(const StreamFd& s, void* buffer, size_t size, int timeout_ms) {
  const int fd = s.fd;
  if (fd < 0) return -1;
  if (s.socket) {
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
      if (n > 0) return static_cast<long>(n);
      if (n == 0) return -1;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      break;
    }
    if (timeout_ms == 0) return 0;
  }
  const int ready = poll_for(fd, POLLIN, timeout_ms);
  if (ready < 0 || (ready & POLLNVAL)) return -1;
  if (ready == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    // Woken for nothing (another reader took the bytes): a time-out.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

long stream_write_all(const StreamFd& s, const void* data, size_t length, int stall_ms) {
  const int fd = s.fd;
  if (fd < 0) return -1;
  const bool socket = s.socket;
  const char* p = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    ssize_t n;
    if (socket) {
      n = ::send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      const int ready = poll_for(fd, POLLOUT, stall_ms);
      if (ready <= 0 || (ready & (POLLERR | POLLNVAL))) return -1;
      n = ::write(fd, p, left < PIPE_BUF ? left : PIPE_BUF);
    }
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = poll_for(fd, POLLOUT, stall_ms);
      if (ready <= 0 || (ready & (POLLERR | POLLHUP | POLLNVAL))) return -1;
      continue;
    }
    return -1;
  }
  return static_cast<long>(length);
}

}  // namespace tarq
