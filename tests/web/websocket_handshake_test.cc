#include "web/websocket_handshake.h"

#include <gtest/gtest.h>

#include <string>

namespace tarq {
namespace websocket_handshake_test {

std::string hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

TEST(WebSocketHandshake, AcceptKeyDigestAndBase64) {
  // RFC 6455 section 1.3's example.
  EXPECT_EQ(websocket_accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // FIPS 180 examples, including one that spans two blocks.
  EXPECT_EQ(hex(sha1_digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1_digest("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1_digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  const std::string response = websocket_upgrade_response(" dGhlIHNhbXBsZSBub25jZQ== ");
  EXPECT_NE(response.find("HTTP/1.1 101 "), std::string::npos);
  EXPECT_NE(response.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
}

TEST(WebSocketHandshake, OriginCheck) {
  struct Case {
    const char* origin;
    const char* allowed;
    bool ok;
  };
  const Case cases[] = {
      {"http://localhost:8023", "", true},
      {"http://127.0.0.1:8023", "", true},
      {"http://[::1]:8023", "", true},
      {"https://LOCALHOST", "", true},
      {"http://evil.example:8023", "", false},
      {"http://localhost.evil.example", "", false},
      {"null", "", false},
      {"file://localhost", "", false},
      {"http://localhost@evil.example", "", false},
      {"https://bbs.example.org", "bbs.example.org, other.example", true},
      {"https://other.example:9000", "bbs.example.org, other.example", true},
      {"http://localhost:8023", "bbs.example.org", false},  // a set host list replaces loopback
      {"https://bbs.example.org:443", "bbs.example.org:443", true},
      {"https://bbs.example.org:8443", "bbs.example.org:443", false},
      {"https://bbs.example.org", "bbs.example.org:443", true},  // the scheme's own port, left out
      {"http://bbs.example.org", "bbs.example.org:443", false},
      {"http://[2001:db8::1]:80", "2001:db8::1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_allowed(c.origin, c.allowed), c.ok) << c.origin << " / " << c.allowed;
}

TEST(WebSocketHandshake, UpgradeRequestChecks) {
  struct Case {
    const char* what;
    const char* extra;  // header lines added to a good request, or replacing one of it
    const char* drop;   // header name left out
    int status;
  };
  const Case cases[] = {
      {"good", "", "", 101},
      {"good from the page", "Origin: http://localhost:8023\r\n", "", 101},
      {"another site's page", "Origin: http://evil.example\r\n", "", 403},
      {"no Upgrade", "", "Upgrade", 400},
      {"no Connection upgrade", "", "Connection", 400},
      {"old version", "Sec-WebSocket-Version: 8\r\n", "Sec-WebSocket-Version", 426},
      {"short key", "Sec-WebSocket-Key: c2hvcnQ=\r\n", "Sec-WebSocket-Key", 400},
      {"key not base64", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=!\r\n", "Sec-WebSocket-Key", 400},
      {"no key", "", "Sec-WebSocket-Key", 400},
  };
  const std::pair<const char*, const char*> good[] = {
      {"Host", "localhost:8023"},
      {"Upgrade", "websocket"},
      {"Connection", "Upgrade"},
      {"Sec-WebSocket-Version", "13"},
      {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
  };
  for (const Case& c : cases) {
    std::string text = "GET /ws HTTP/1.1\r\n";
    for (const auto& [name, value] : good) {
      if (std::string(c.drop) != name) text += std::string(name) + ": " + value + "\r\n";
    }
    text += c.extra;
    text += "\r\n";
    HttpRequest r;
    ASSERT_EQ(parse_http_request(text, r, nullptr), HttpParse::kDone) << c.what;
    EXPECT_EQ(check_websocket_upgrade(r, ""), c.status) << c.what;
  }
}

}  // namespace websocket_handshake_test
}  // namespace tarq
