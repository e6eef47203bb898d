#pragma once

#include <cstddef>
#include <string>

#include "core/platform/fs.h"

namespace tarq {

// A TCP socket descriptor that closes itself: the same owned descriptor as
// any other. Every socket is created close-on-exec; a door that must inherit
// one gets it from process_start.
using Socket = UniqueFd;

// Default for socket_send_all: how long a send may make no progress at all
// (the peer reads nothing) before the connection is given up.
inline constexpr int kSendStallMs = 60000;

// Listening socket for `port` (0 picks a free one), non-blocking so that
// socket_accept never waits for a caller who already left. With an empty bind
// address it takes IPv6 and IPv4 on one dual-stack socket, falling back to
// IPv4 alone where IPv6 is off; otherwise it binds the one numeric address
// given ("127.0.0.1", "::1", ...). Invalid on failure.
Socket listen_tcp(int port, const std::string& bind_address = "");

// Waits up to timeout_ms (negative: no limit) for a connection and accepts it
// close-on-exec. `peer` (when given) receives the peer's numeric address.
// Invalid on time-out or error.
Socket socket_accept(int listener, int timeout_ms, std::string* peer = nullptr);

// Outgoing connection to host:port (name or numeric address), trying each
// address getaddrinfo gives until one connects within what is left of
// timeout_ms. The returned socket is blocking. Invalid on failure.
Socket socket_connect(const std::string& host, int port, int timeout_ms);

// Numeric address of the peer / of our end; an IPv4-mapped IPv6 address is
// shown as plain IPv4 ("127.0.0.1"). Empty when unknown.
std::string socket_peer_address(int fd);
std::string socket_local_address(int fd);
// Port of our end (a listener made with port 0), -1 when unknown.
int socket_local_port(int fd);

// 1 when data or a close is waiting, 0 on time-out, -1 on error. A negative
// time-out waits without limit.
int socket_wait_readable(int fd, int timeout_ms);

// Sends every byte or fails: returns length, or -1. A full send buffer is
// waited on with poll; when no byte can be sent for stall_ms the send fails
// (the peer stopped reading). Never raises SIGPIPE.
long socket_send_all(int fd, const void* data, size_t length, int stall_ms = kSendStallMs);

// Bytes received (waiting when nothing is there; use socket_wait_readable
// first), 0 when the peer closed, -1 on error.
long socket_receive(int fd, void* buffer, size_t size);

// Switches off Nagle's algorithm (TCP only). 0 or -1.
int socket_set_nodelay(int fd);

// Two connected local stream sockets, close-on-exec: what one end sends the
// other receives, and closing one shows the other a close. For a protocol
// thread that relays a caller's bytes to a session. 0, or -1 (both invalid).
int socket_pair(Socket* first, Socket* second);

}  // namespace tarq
