#pragma once

#include <string>
#include <string_view>

#include "web/http_request.h"

namespace tarq {

// The opening handshake of a WebSocket (RFC 6455 section 4.2) on the server
// side, and the Origin check that keeps other sites' pages from opening a
// session in a visitor's browser.

// The hosts allowed in Origin when the [Web] Host setting is empty: a board
// reached on its own machine.
inline constexpr std::string_view kLoopbackHosts = "localhost,127.0.0.1,[::1]";

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key: base64 of the SHA-1
// of the key followed by the protocol's fixed GUID.
std::string websocket_accept_key(std::string_view client_key);

// True when `origin` ("https://bbs.example.org:8023") names one of the
// comma-separated `allowed_hosts` (empty: kLoopbackHosts). An entry without a
// port allows the host on any port; one with a port ("bbs.example.org:443")
// only there. Names compare ignoring case; an opaque origin ("null") and
// anything that is not http or https are refused.
bool origin_allowed(std::string_view origin, std::string_view allowed_hosts);

// The HTTP status a WebSocket upgrade request gets: 101 when it may proceed,
// 400 for a malformed one (not GET, missing Upgrade/Connection tokens, a key
// that is not 16 bytes in base64), 426 for another protocol version, 403 for
// an Origin that is present and not allowed. A request without Origin comes
// from a program, not a browser page, and is let through: the check guards
// browsers against other sites' pages.
int check_websocket_upgrade(const HttpRequest& request, std::string_view allowed_hosts);

// The 101 response completing the handshake.
std::string websocket_upgrade_response(std::string_view client_key);

// Helpers kept visible for the tests.
std::string sha1_digest(std::string_view data);  // 20 raw bytes
std::string base64_encode(std::string_view data);

}  // namespace tarq
