#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tarq {

// TLS on the server side of a socket (the web terminal's HTTPS and WSS),
// with OpenSSL. The socket is switched to non-blocking for the connection's
// life: every wait is a poll with a deadline, so a client that stalls in the
// middle of a record never holds a thread.

struct TlsServer;  // certificate, key and settings, shared by connections
struct TlsStream;  // one connection

// Loads a PEM certificate (chain) and its private key. Null with *error
// saying why when they cannot be used together.
std::shared_ptr<TlsServer> tls_server_open(const std::string& certificate, const std::string& key,
                                           std::string* error);

struct TlsStreamFree {
  void operator()(TlsStream* stream) const;  // sends close_notify once, not waited for
};
using TlsStreamPtr = std::unique_ptr<TlsStream, TlsStreamFree>;

// Runs the handshake on an accepted socket within timeout_ms. Null when it
// fails or times out (the socket is left to its owner to close).
TlsStreamPtr tls_accept(const TlsServer& server, int fd, int timeout_ms);

// kTlsWait: nothing to read yet (a record is still arriving): wait for the
// socket again.
inline constexpr long kTlsWait = -2;

// Decrypted bytes (at most size), 0 when the peer closed, kTlsWait, or -1.
long tls_receive(TlsStream& stream, void* buffer, size_t size);

// True when decrypted bytes wait inside the stream: a poll on the socket
// would not see them.
bool tls_buffered(const TlsStream& stream);

// Sends every byte or fails, like socket_send_all: length, or -1.
long tls_send_all(TlsStream& stream, const void* data, size_t length, int stall_ms);

}  // namespace tarq
