#pragma once

// A connected pair of loopback TCP sockets for session tests: the server end
// goes into a Context, the test reads and writes the client end.

#include <string>

#include "core/platform/socket.h"

namespace tarq::testing_support {

struct LoopbackPair {
  Socket server;
  Socket client;
};

inline LoopbackPair make_loopback_pair() {
  LoopbackPair p;
  Socket listener = listen_tcp(0, "127.0.0.1");
  if (!listener.valid()) return p;
  p.client = socket_connect("127.0.0.1", socket_local_port(listener.get()), 2000);
  p.server = socket_accept(listener.get(), 2000);
  return p;
}

// Everything that arrives on fd until `quiet_ms` pass without a byte (or the
// peer closes).
inline std::string read_available(int fd, int quiet_ms = 100) {
  std::string out;
  char buf[65536];
  while (socket_wait_readable(fd, quiet_ms) == 1) {
    long n = socket_receive(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads exactly `count` bytes (or what came before `timeout_ms` ran out).
inline std::string read_exact(int fd, size_t count, int timeout_ms = 2000) {
  std::string out;
  char buf[65536];
  while (out.size() < count && socket_wait_readable(fd, timeout_ms) == 1) {
    size_t want = count - out.size() < sizeof buf ? count - out.size() : sizeof buf;
    long n = socket_receive(fd, buf, want);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads until `marker` has arrived (appending to `got`), or `timeout_ms`
// passes without it. True when the marker came.
inline bool read_until(int fd, std::string& got, const std::string& marker, int timeout_ms = 10000) {
  char buf[65536];
  while (got.find(marker) == std::string::npos) {
    if (socket_wait_readable(fd, timeout_ms) != 1) return false;
    long n = socket_receive(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tarq::testing_support
