#include "web/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace tarq {
namespace http_request_test {

constexpr const char* kUpgrade =
    "GET /ws?cols=120&rows=40 HTTP/1.1\r\n"
    "Host: localhost:8023\r\n"
    "Upgrade: websocket\r\n"
    "Connection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Accept: a\r\n"
    "accept:   b  \r\n"
    "\r\n";

TEST(HttpRequest, ParsesABrowsersUpgradeRequest) {
  const std::string data = std::string(kUpgrade) + "\x81\x85rest";  // a first frame may follow at once
  HttpRequest r;
  size_t used = 0;
  ASSERT_EQ(parse_http_request(data, r, &used), HttpParse::kDone);
  EXPECT_EQ(used, std::string(kUpgrade).size());
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path(), "/ws");
  EXPECT_EQ(r.query(), "cols=120&rows=40");
  EXPECT_EQ(r.minor_version, 1);
  EXPECT_EQ(r.header("HOST"), "localhost:8023");
  EXPECT_EQ(r.header("Accept"), "a, b");  // repeated lines join, values trimmed
  EXPECT_FALSE(r.has_header("Origin"));
  EXPECT_TRUE(header_has_token(r.header("connection"), "upgrade"));
  EXPECT_FALSE(header_has_token("keep-alive, Upgrades", "upgrade"));
}

TEST(HttpRequest, WaitsForTheWholeHeadWhicheverWayItIsCut) {
  const std::string data = kUpgrade;
  for (size_t cut = 0; cut < data.size(); ++cut) {
    HttpRequest r;
    size_t used = 0;
    EXPECT_EQ(parse_http_request(data.substr(0, cut), r, &used), HttpParse::kNeedMore) << cut;
  }
  HttpRequest r;
  EXPECT_EQ(parse_http_request("\r\nGET / HTTP/1.0\nHost: x\n\n", r, nullptr), HttpParse::kDone);
  EXPECT_EQ(r.minor_version, 0);
}

TEST(HttpRequest, RefusesMalformedHeads) {
  const char* bad[] = {
      "GET /\r\n\r\n",                              // no version
      "GET / HTTP/2.0\r\n\r\n",                     // a version we do not speak
      "GET  / HTTP/1.1\r\n\r\n",                    // two spaces
      "GET http://x/ HTTP/1.1\r\n\r\n",             // not origin form
      "G(T / HTTP/1.1\r\n\r\n",                     // method not a token
      "GET /a b HTTP/1.1\r\n\r\n",                  // space in target
      "GET /\x01 HTTP/1.1\r\n\r\n",                 // control byte in target
      "GET / HTTP/1.1\r\nHost : x\r\n\r\n",         // space before the colon
      "GET / HTTP/1.1\r\nNoColon\r\n\r\n",
      "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n",  // obsolete folding
      "GET / HTTP/1.1\r\nA: b\x01\r\n\r\n",         // control byte in a value
      "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n",          // bare CR
  };
  for (const char* text : bad) {
    HttpRequest r;
    EXPECT_EQ(parse_http_request(text, r, nullptr), HttpParse::kBad) << text;
  }
}

TEST(HttpRequest, LimitsTheHeadsSizeAndLineCount) {
  HttpRequest r;
  std::string endless = "GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'a');
  EXPECT_EQ(parse_http_request(endless, r, nullptr), HttpParse::kTooLarge);
  std::string many = "GET / HTTP/1.1\r\n";
  for (size_t i = 0; i <= kMaxRequestHeaders; ++i) many += "X: y\r\n";
  EXPECT_EQ(parse_http_request(many + "\r\n", r, nullptr), HttpParse::kTooLarge);
  std::string blank_lines(kMaxRequestHead + 1, '\n');
  EXPECT_EQ(parse_http_request(blank_lines, r, nullptr), HttpParse::kTooLarge);
}

TEST(HttpRequest, QueryValues) {
  struct Case {
    const char* query;
    const char* name;
    bool found;
    const char* value;
  };
  const Case cases[] = {
      {"cols=80&rows=25", "rows", true, "25"},
      {"term=xterm%2D256color+x", "term", true, "xterm-256color x"},
      {"a=1&term", "term", true, ""},
      {"terms=1", "term", false, ""},
      {"term=%4", "term", false, ""},  // a cut escape
      {"term=%zz", "term", false, ""},
      {"", "term", false, ""},
  };
  for (const Case& c : cases) {
    std::string value;
    EXPECT_EQ(query_value(c.query, c.name, &value), c.found) << c.query;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.query;
    }
  }
}

}  // namespace http_request_test
}  // namespace tarq
