#include "core/platform/tls.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <chrono>

namespace tarq {

struct TlsServer {
  SSL_CTX* ctx = nullptr;
  ~TlsServer() { SSL_CTX_free(ctx); }
};

struct TlsStream {
  SSL* ssl = nullptr;
  int fd = -1;
  ~TlsStream() {
    if (ssl) {
      SSL_shutdown(ssl);  // one close_notify, not waited for
      SSL_free(ssl);
    }
  }
};

namespace {

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string openssl_error() {
  char text[256];
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

// Waits for what OpenSSL asked for (after WANT_READ / WANT_WRITE). False on
// time-out or a socket error.
bool wait_for(int fd, int ssl_error, int64_t deadline) {
  pollfd p{fd, static_cast<short>(ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
  for (;;) {
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) return !(p.revents & POLLNVAL);
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void TlsStreamFree::operator()(TlsStream* s) const { delete s; }

std::shared_ptr<TlsServer> tls_server_open(const std::string& certificate, const std::string& key,
                                           std::string* error) {
  auto server = std::make_shared<TlsServer>();
  server->ctx = SSL_CTX_new(TLS_server_method());
  if (!server->ctx) {
    if (error) *error = openssl_error();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(server->ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(server->ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(server->ctx, certificate.c_str()) != 1) {
    if (error) *error = "certificate " + certificate + ": " + openssl_error();
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(server->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (error) *error = "key " + key + ": " + openssl_error();
    return nullptr;
  }
  if (SSL_CTX_check_private_key(server->ctx) != 1) {
    if (error) *error = "the key does not belong to the certificate";
    return nullptr;
  }
  return server;
}

TlsStreamPtr tls_accept(const TlsServer& server, int fd, int timeout_ms) {
  TlsStreamPtr none;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return none;
  TlsStreamPtr s(new TlsStream);
  s->fd = fd;
  s->ssl = SSL_new(server.ctx);
  if (!s->ssl || SSL_set_fd(s->ssl, fd) != 1) return none;
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    ERR_clear_error();
    const int r = SSL_accept(s->ssl);
    if (r == 1) return s;
    const int e = SSL_get_error(s->ssl, r);
    if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || !wait_for(fd, e, deadline)) {
      ERR_clear_error();
      SSL_free(s->ssl);  // no close_notify for a handshake that never finished
      s->ssl = nullptr;
      return none;
    }
  }
}

long tls_receive(TlsStream& s, void* buffer, size_t size) {
  ERR_clear_error();
  size_t got = 0;
  const int r = SSL_read_ex(s.ssl, buffer, size, &got);
  if (r == 1) return static_cast<long>(got);
  switch (SSL_get_error(s.ssl, r)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return kTlsWait;
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    default:
      ERR_clear_error();
      return -1;
  }
}

bool tls_buffered(const TlsStream& s) { return SSL_pending(s.ssl) > 0; }

long tls_send_all(TlsStream& s, const void* data, size_t length, int stall_ms) {
  const char* p = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    ERR_clear_error();
    size_t sent = 0;
    const int r = SSL_write_ex(s.ssl, p, left, &sent);
    if (r == 1) {
      p += sent;
      left -= sent;
      continue;
    }
    const int e = SSL_get_error(s.ssl, r);
    if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || !wait_for(s.fd, e, now_ms() + stall_ms)) {
      ERR_clear_error();
      return -1;
    }
  }
  return static_cast<long>(length);
}

}  // namespace tarq
