// The web terminal's parsers fed anything a client could send: the HTTP request head and the WebSocket frames
// after it. Neither crashes; a parsed head is within its limits and what it consumed; the frame reader hands on
// nothing over its limits, text only as valid UTF-8, and stops for good after an error; reading the same bytes
// in two pieces gives the same events as reading them whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_request.h"
#include "web/websocket_frame.h"
#include "web/websocket_handshake.h"

using namespace tarq;

namespace {

std::vector<WsEvent> events_of(std::string_view bytes, size_t split, bool masked) {
  WsReader r;
  r.require_mask = masked;
  std::vector<WsEvent> events;
  WsEvent e;
  bool failed = false;
  for (std::string_view part : {bytes.substr(0, split), bytes.substr(split)}) {
    ws_feed(r, part);
    while (ws_next(r, e)) {
      if (failed) abort();  // nothing after an error
      if (e.kind == WsEvent::kError) failed = true;
      if (e.kind == WsEvent::kBinary && (e.payload.empty() || e.payload.size() > r.max_frame)) abort();
      if (e.kind == WsEvent::kText && (e.payload.size() > r.max_text || !utf8_valid(e.payload))) abort();
      if ((e.kind == WsEvent::kPing || e.kind == WsEvent::kPong) && e.payload.size() > 125) abort();
      events.push_back(e);
    }
  }
  return events;
}

bool same(const std::vector<WsEvent>& a, const std::vector<WsEvent>& b) {
  // Binary parts may be cut differently; compare them joined, in order with the rest.
  auto flat = [](const std::vector<WsEvent>& v) {
    std::vector<std::pair<int, std::string>> out;
    for (const WsEvent& e : v) {
      if (e.kind == WsEvent::kBinary && !out.empty() && out.back().first == WsEvent::kBinary) {
        out.back().second += e.payload;
      } else {
        out.emplace_back(e.kind, e.kind == WsEvent::kClose || e.kind == WsEvent::kError
                                     ? std::to_string(e.code) + e.payload
                                     : e.payload);
      }
    }
    return out;
  };
  return flat(a) == flat(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  size_t consumed = 0;
  std::string_view frames = input;
  if (parse_http_request(input, request, &consumed) == HttpParse::kDone) {
    if (consumed > input.size() || consumed > kMaxRequestHead + 2) abort();
    if (request.headers.size() > kMaxRequestHeaders) abort();
    check_websocket_upgrade(request, "");
    origin_allowed(request.header("Origin"), request.header("Host"));
    std::string value;
    query_value(request.query(), "term", &value);
    frames = input.substr(consumed);
  }
  const size_t split = frames.empty() ? 0 : data[0] % (frames.size() + 1);
  for (bool masked : {true, false}) {
    if (!same(events_of(frames, frames.size(), masked), events_of(frames, split, masked))) abort();
  }
  return 0;
}
