#include "core/platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarq {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll: -1 (no limit) when the time-out
// was negative, never below 0 otherwise.
int remaining_ms(bool unlimited, Clock::time_point deadline) {
  if (unlimited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// poll on one descriptor, restarting after signals with the time that is left.
// Returns the revents, 0 on time-out, -1 on error.
int poll_one(int fd, short events, int timeout_ms) {
  const bool unlimited = timeout_ms < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, remaining_ms(unlimited, deadline));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

std::string address_text(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    if (!inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf)) return "";
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
      // ::ffff:a.b.c.d from the dual-stack listener is an IPv4 caller.
      in_addr v4;
      memcpy(&v4, a->sin6_addr.s6_addr + 12, 4);
      if (!inet_ntop(AF_INET, &v4, buf, sizeof buf)) return "";
    } else if (!inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf)) {
      return "";
    }
  } else {
    return "";
  }
  return buf;
}

int set_nonblocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags);
}

Socket bind_and_listen(int family, const sockaddr* addr, socklen_t len, bool dual_stack) {
  // Non-blocking so that accept never waits for a caller who already left.
  Socket s(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return {};
  int one = 1;
  setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) {
    int v6only = dual_stack ? 0 : 1;
    if (setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) != 0) return {};
  }
  if (bind(s.get(), addr, len) != 0) return {};
  if (listen(s.get(), SOMAXCONN) != 0) return {};
  return s;
}

}  // namespace


Socket listen_tcp(int port, const std::string& bind_address) {
  if (port < 0 || port > 65535) return {};
  if (bind_address.empty()) {
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_any;
    a6.sin6_port = htons(static_cast<uint16_t>(port));
    Socket s = bind_and_listen(AF_INET6, reinterpret_cast<sockaddr*>(&a6), sizeof a6, true);
    if (s.valid()) return s;
    // A kernel without IPv6 still serves IPv4 callers.
    sockaddr_in a4{};
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_ANY);
    a4.sin_port = htons(static_cast<uint16_t>(port));
    return bind_and_listen(AF_INET, reinterpret_cast<sockaddr*>(&a4), sizeof a4, false);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(bind_address.c_str(), service.c_str(), &hints, &list) != 0) return {};
  Socket s;
  for (addrinfo* ai = list; ai && !s.valid(); ai = ai->ai_next)
    s = bind_and_listen(ai->ai_family, ai->ai_addr, ai->ai_addrlen, false);
  freeaddrinfo(list);
  return s;
}

Socket socket_accept(int listener, int timeout_ms, std::string* peer) {
  const bool unlimited = timeout_ms < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
  for (;;) {
    int ready = poll_one(listener, POLLIN, remaining_ms(unlimited, deadline));
    if (ready <= 0) return {};
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Accepted sockets are blocking: doors that inherit them expect that.
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd >= 0) {
      if (peer) *peer = address_text(ss);
      return Socket(fd);
    }
    // Errors that belong to the one connection, not to the listener.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED &&
        errno != EPROTO && errno != ENETDOWN && errno != ENOPROTOOPT && errno != EHOSTDOWN &&
        errno != ENONET && errno != EHOSTUNREACH && errno != ENETUNREACH)
      return {};
    if (!unlimited && remaining_ms(false, deadline) == 0) return {};
  }
}

Socket socket_connect(const std::string& host, int port, int timeout_ms) {
  if (port <= 0 || port > 65535 || host.empty()) return {};
  const bool unlimited = timeout_ms < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return {};
  Socket result;
  for (addrinfo* ai = list; ai && !result.valid(); ai = ai->ai_next) {
    Socket s(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (!s.valid()) continue;
    if (connect(s.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) continue;
      int ready = poll_one(s.get(), POLLOUT, remaining_ms(unlimited, deadline));
      if (ready <= 0) {
        if (ready == 0) break;  // the whole time is used up
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) continue;
    }
    if (set_nonblocking(s.get(), false) != 0) continue;
    result = std::move(s);
  }
  freeaddrinfo(list);
  return result;
}

std::string socket_peer_address(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  return address_text(ss);
}

std::string socket_local_address(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  return address_text(ss);
}

int socket_local_port(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return -1;
}

int socket_wait_readable(int fd, int timeout_ms) {
  if (fd < 0) return -1;
  int r = poll_one(fd, POLLIN, timeout_ms);
  if (r < 0) return -1;
  if (r == 0) return 0;
  if (r & POLLNVAL) return -1;
  return 1;  // data, an orderly close (POLLIN/POLLHUP) or an error the next read reports
}

long socket_send_all(int fd, const void* data, size_t length, int stall_ms) {
  if (fd < 0) return -1;
  const char* p = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    // MSG_DONTWAIT: the socket itself stays blocking for doors that inherit it.
    ssize_t n = send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The buffer is full: wait for room, but not for ever.
      int r = poll_one(fd, POLLOUT, stall_ms);
      if (r <= 0 || (r & (POLLERR | POLLHUP | POLLNVAL))) return -1;
      continue;
    }
    return -1;
  }
  return static_cast<long>(length);
}

long socket_receive(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

int socket_pair(Socket* first, Socket* second) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *first = Socket();
    *second = Socket();
    return -1;
  }
  *first = Socket(fds[0]);
  *second = Socket(fds[1]);
  return 0;
}

int socket_set_nodelay(int fd) {
  int one = 1;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : -1;
}

}  // namespace tarq
