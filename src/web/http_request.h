#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarq {

// The head of one HTTP/1.x request, as the web terminal's listener reads it.
// The parser does no I/O: it is handed what has arrived so far and says
// whether the head is complete. Requests carry no body here (the listener
// answers GET and HEAD only), so the head is the whole request.

// Largest head accepted, and most header lines: a browser's request for the
// page or the WebSocket upgrade is well under both.
inline constexpr size_t kMaxRequestHead = 8192;
inline constexpr size_t kMaxRequestHeaders = 64;

struct HttpRequest {
  std::string method;   // "GET"
  std::string target;   // "/ws?cols=80", as sent
  int minor_version = 1;  // HTTP/1.0 or HTTP/1.1
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed

  // The value of header `name` (any case); several lines of the same name are
  // joined with ", " as HTTP folds them. Empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The target's path ("/ws") and query ("cols=80", without '?').
  std::string_view path() const;
  std::string_view query() const;
};

enum class HttpParse {
  kNeedMore,  // the head is not complete yet
  kDone,      // `out` holds the request; *consumed bytes were its head
  kBad,       // not an HTTP/1.x request head: answer 400 and close
  kTooLarge,  // head over kMaxRequestHead or too many header lines: 431
};

// Parses the request head at the start of `data`. Lines end in CR LF (a bare
// LF is taken too, as RFC 9112 allows); folded header lines, control bytes in
// names or values, a space before a header's colon and versions other than
// HTTP/1.0 and HTTP/1.1 are refused.
HttpParse parse_http_request(std::string_view data, HttpRequest& out, size_t* consumed);

// True when the comma-separated header `value` holds `token` (any case):
// "keep-alive, Upgrade" holds "upgrade".
bool header_has_token(std::string_view value, std::string_view token);

// Looks up `name` in a query ("cols=80&rows=25"): true with the value
// percent-decoded ('+' is a space) into *value, false when absent or when
// its escapes are malformed.
bool query_value(std::string_view query, std::string_view name, std::string* value);

}  // namespace tarq
