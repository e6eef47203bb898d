#include "web/http_request.h"

#include "core/util/strings.h"

namespace tarq {

namespace {

// RFC 9110 token characters: header names and methods.
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Field values: visible bytes, blanks and obs-text; no other control bytes.
bool is_field_value(std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// Request targets in origin form: visible ASCII, starting with '/'.
bool is_origin_target(std::string_view s) {
  if (s.empty() || s[0] != '/') return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

HttpParse parse_request_line(std::string_view line, HttpRequest& out) {
  const size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return HttpParse::kBad;
  const size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return HttpParse::kBad;
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!is_token(method) || !is_origin_target(target)) return HttpParse::kBad;
  if (version == "HTTP/1.1") {
    out.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    out.minor_version = 0;
  } else {
    return HttpParse::kBad;
  }
  out.method = method;
  out.target = target;
  return HttpParse::kDone;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  std::string joined;
  for (const auto& [key, value] : headers) {
    if (!equals_nocase(key, name)) continue;
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

bool HttpRequest::has_header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_nocase(h.first, name)) return true;
  }
  return false;
}

std::string_view HttpRequest::path() const {
  std::string_view t = target;
  return t.substr(0, t.find('?'));
}

std::string_view HttpRequest::query() const {
  std::string_view t = target;
  const size_t q = t.find('?');
  return q == std::string_view::npos ? std::string_view() : t.substr(q + 1);
}

HttpParse parse_http_request(std::string_view data, HttpRequest& out, size_t* consumed) {
  out = HttpRequest();
  size_t pos = 0;
  // RFC 9112: a server ignores empty lines before the request line.
  while (pos < data.size() && pos < kMaxRequestHead && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
  bool first = true;
  for (;;) {
    const size_t nl = data.find('\n', pos);
    if (nl == std::string_view::npos) {
      return data.size() > kMaxRequestHead ? HttpParse::kTooLarge : HttpParse::kNeedMore;
    }
    if (nl + 1 > kMaxRequestHead) return HttpParse::kTooLarge;
    std::string_view line = data.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    if (line.find('\r') != std::string_view::npos) return HttpParse::kBad;
    if (first) {
      if (parse_request_line(line, out) != HttpParse::kDone) return HttpParse::kBad;
      first = false;
      continue;
    }
    if (line.empty()) {
      if (consumed) *consumed = pos;
      return HttpParse::kDone;
    }
    if (is_blank(line[0])) return HttpParse::kBad;  // obsolete line folding
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return HttpParse::kBad;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trim(line.substr(colon + 1));
    if (!is_token(name) || !is_field_value(value)) return HttpParse::kBad;
    if (out.headers.size() >= kMaxRequestHeaders) return HttpParse::kTooLarge;
    out.headers.emplace_back(std::string(name), std::string(value));
  }
}

bool header_has_token(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view item = trim(value.substr(0, comma));
    if (equals_nocase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

bool query_value(std::string_view query, std::string_view name, std::string* value) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      std::string decoded;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          decoded += ' ';
        } else if (raw[i] == '%') {
          if (i + 2 >= raw.size()) return false;
          const int hi = hex_value(raw[i + 1]);
          const int lo = hex_value(raw[i + 2]);
          if (hi < 0 || lo < 0) return false;
          decoded += static_cast<char>(hi * 16 + lo);
          i += 2;
        } else {
          decoded += raw[i];
        }
      }
      if (value) *value = std::move(decoded);
      return true;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace tarq
