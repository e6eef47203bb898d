#include "web/http_response.h"

#include <string>

namespace tarq {

namespace {

struct StatusText {
  int status;
  const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {101, "Switching Protocols"},
    {200, "OK"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {426, "Upgrade Required"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {503, "Service Unavailable"},
};

}  // namespace

const char* http_status_text(int status) {
  for (const StatusText& s : kStatusTexts) {
    if (s.status == status) return s.text;
  }
  return "Error";
}

std::string http_response(int status, std::string_view content_type, std::string_view body, bool with_body,
                          std::string_view extra_headers) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + http_status_text(status) + "\r\n";
  r += "Content-Type: ";
  r += content_type;
  r += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  r += "Connection: close\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
  r += "X-Frame-Options: DENY\r\n";
  r += "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
       "frame-ancestors 'none'\r\n";
  r += extra_headers;
  r += "\r\n";
  if (with_body) r += body;
  return r;
}

std::string http_error(int status, std::string_view extra_headers) {
  return http_response(status, "text/plain; charset=utf-8",
                       std::to_string(status) + " " + http_status_text(status) + "\n", true, extra_headers);
}

}  // namespace tarq
