#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// WebSocket framing (RFC 6455 section 5) for the server side of the web
// terminal, without I/O: a reader that is fed the bytes a client sent and
// hands back whole events, and the frames the server sends. No extensions are
// negotiated, so the reserved bits must be clear.

enum WsOpcode : uint8_t {
  kWsContinuation = 0x0,
  kWsText = 0x1,
  kWsBinary = 0x2,
  kWsClose = 0x8,
  kWsPing = 0x9,
  kWsPong = 0xA,
};

// Close codes the server sends (RFC 6455 section 7.4.1).
enum WsCloseCode : uint16_t {
  kWsCloseNormal = 1000,
  kWsCloseGoingAway = 1001,
  kWsCloseProtocolError = 1002,
  kWsCloseNoStatus = 1005,  // reported for a close frame without a code; never sent
  kWsCloseInvalidData = 1007,
  kWsCloseTooBig = 1009,
};

// Limits of what the reader takes: one frame's payload, and a whole text
// message (text carries the page's small control lines; terminal bytes go
// as binary and are handed on frame by frame, so a binary message has no
// limit of its own).
inline constexpr size_t kWsMaxFramePayload = 65536;
inline constexpr size_t kWsMaxTextMessage = 4096;

struct WsEvent {
  enum Kind {
    kBinary,  // payload: part of a binary message, in order (fragments are not joined)
    kText,    // payload: a whole text message, valid UTF-8
    kPing,    // payload: the ping's data, to be echoed in a pong
    kPong,
    kClose,   // code (kWsCloseNoStatus when the frame had none) and reason
    kError,   // the client broke the protocol: close with `code` and stop reading
  };
  Kind kind = kBinary;
  std::string payload;
  uint16_t code = 0;
};

struct WsReader {
  std::string pending;         // bytes fed and not yet taken as frames
  uint8_t message = 0;         // kWsText or kWsBinary while a fragmented message runs
  std::string text;            // the text message so far
  bool failed = false;         // after kError nothing more is read
  bool require_mask = true;    // frames from a client are masked
  size_t max_frame = kWsMaxFramePayload;
  size_t max_text = kWsMaxTextMessage;
};

// Adds bytes as they arrive.
void ws_feed(WsReader& reader, std::string_view bytes);

// The next event from what was fed: true with `out` filled, false when more
// bytes are needed (or after an error). A frame whose header announces a
// payload over max_frame fails at once (kWsCloseTooBig), before its payload
// arrives.
bool ws_next(WsReader& reader, WsEvent& out);

// One unmasked frame as the server sends it, FIN set.
std::string ws_frame(uint8_t opcode, std::string_view payload);
// A close frame with `code` and a reason (cut to fit a control frame).
std::string ws_close_frame(uint16_t code, std::string_view reason = {});
// One frame masked with `key` as a client sends it; `fin` false for a
// fragment that more follow. (The tests and the load benchmark are clients.)
std::string ws_client_frame(uint8_t opcode, std::string_view payload, uint32_t key, bool fin = true);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF).
bool utf8_valid(std::string_view text);

}  // namespace tarq
