#include "web/websocket_handshake.h"

#include <array>
#include <cstdint>

#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Bytes decoded from a base64 text, or -1 when it is not canonical base64.
int base64_decoded_size(std::string_view s) {
  if (s.size() % 4 != 0) return -1;
  size_t pad = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = std::string_view(kBase64, 64).find(c) != std::string_view::npos;
    if (c == '=') {
      if (i + 2 < s.size()) return -1;
      ++pad;
    } else if (!alpha || pad > 0) {
      return -1;
    }
  }
  return static_cast<int>(s.size() / 4 * 3 - pad);
}

// Splits "host:port" / "[v6]:port" into host and port text (port empty
// when absent).
void split_authority(std::string_view authority, std::string_view* host, std::string_view* port) {
  *port = {};
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      *host = authority;
      return;
    }
    *host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') *port = authority.substr(close + 2);
    return;
  }
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos && authority.find(':', colon + 1) != std::string_view::npos) {
    *host = authority;  // a bare IPv6 address has no port
    return;
  }
  *host = authority.substr(0, colon);
  if (colon != std::string_view::npos) *port = authority.substr(colon + 1);
}

// An IPv6 host as written in a setting, with or without brackets.
std::string bracketed(std::string_view host) {
  const size_t colon = host.find(':');
  if (!host.empty() && host[0] != '[' && colon != std::string_view::npos &&
      host.find(':', colon + 1) != std::string_view::npos) {
    return "[" + std::string(host) + "]";
  }
  return std::string(host);
}

}  // namespace

std::string sha1_digest(std::string_view data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m(data);
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int shift = 56; shift >= 0; shift -= 8) m += static_cast<char>((bits >> shift) & 0xFF);
  for (size_t block = 0; block < m.size(); block += 64) {
    std::array<uint32_t, 80> w;
    for (int i = 0; i < 16; ++i) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(m.data() + block + 4 * i);
      w[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::string out;
  for (uint32_t v : h) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  }
  return out;
}

std::string base64_encode(std::string_view data) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<uint8_t>(data[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(data[i + 1])} << 8) | static_cast<uint8_t>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(v >> shift) & 63];
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{static_cast<uint8_t>(data[i])} << 16;
    if (rest == 2) v |= uint32_t{static_cast<uint8_t>(data[i + 1])} << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string websocket_accept_key(std::string_view client_key) {
  return base64_encode(sha1_digest(std::string(client_key) + std::string(kWebSocketGuid)));
}

bool origin_allowed(std::string_view origin, std::string_view allowed_hosts) {
  origin = trim(origin);
  std::string_view authority;
  std::string_view default_port;
  if (starts_with_nocase(origin, "http://")) {
    authority = origin.substr(7);
    default_port = "80";
  } else if (starts_with_nocase(origin, "https://")) {
    authority = origin.substr(8);
    default_port = "443";
  } else {
    return false;
  }
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string_view::npos) return false;
  std::string_view host, port;
  split_authority(authority, &host, &port);
  if (host.empty()) return false;
  if (port.empty()) port = default_port;  // browsers leave the scheme's own port out
  if (trim(allowed_hosts).empty()) allowed_hosts = kLoopbackHosts;
  while (!allowed_hosts.empty()) {
    const size_t comma = allowed_hosts.find(',');
    const std::string entry = bracketed(trim(allowed_hosts.substr(0, comma)));
    std::string_view entry_host, entry_port;
    split_authority(entry, &entry_host, &entry_port);
    if (!entry_host.empty() && equals_nocase(entry_host, host) && (entry_port.empty() || entry_port == port)) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    allowed_hosts.remove_prefix(comma + 1);
  }
  return false;
}

int check_websocket_upgrade(const HttpRequest& request, std::string_view allowed_hosts) {
  if (request.method != "GET" || request.minor_version < 1) return 400;
  if (!header_has_token(request.header("Upgrade"), "websocket")) return 400;
  if (!header_has_token(request.header("Connection"), "upgrade")) return 400;
  if (trim(request.header("Sec-WebSocket-Version")) != "13") return 426;
  if (base64_decoded_size(trim(request.header("Sec-WebSocket-Key"))) != 16) return 400;
  if (request.has_header("Origin") && !origin_allowed(request.header("Origin"), allowed_hosts)) return 403;
  return 101;
}

std::string websocket_upgrade_response(std::string_view client_key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " + websocket_accept_key(trim(client_key)) + "\r\n\r\n";
}

}  // namespace tarq
