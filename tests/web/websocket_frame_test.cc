#include "web/websocket_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace websocket_frame_test {

constexpr uint32_t kKey = 0x37FA213D;

std::vector<WsEvent> read_all(WsReader& r, const std::string& bytes) {
  ws_feed(r, bytes);
  std::vector<WsEvent> events;
  WsEvent e;
  while (ws_next(r, e)) events.push_back(e);
  return events;
}

std::string raw_header(uint8_t b0, uint8_t b1) { return std::string{static_cast<char>(b0), static_cast<char>(b1)}; }

TEST(WebSocketFrame, RfcExampleMaskedHello) {
  // RFC 6455 section 5.7: a single-frame masked text message "Hello".
  const std::string frame("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
  EXPECT_EQ(ws_client_frame(kWsText, "Hello", kKey), frame);
  WsReader r;
  auto events = read_all(r, frame);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::kText);
  EXPECT_EQ(events[0].payload, "Hello");
  EXPECT_EQ(ws_frame(kWsText, "Hello"), std::string("\x81\x05Hello", 7));
}

TEST(WebSocketFrame, ByteAtATimeAndAllLengthForms) {
  for (size_t size : {0u, 1u, 125u, 126u, 65535u, 65536u}) {
    std::string payload(size, '\0');
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 7 + 0xF0);  // 0xFF among them
    const std::string frame = ws_client_frame(kWsBinary, payload, kKey + static_cast<uint32_t>(size));
    WsReader r;
    std::string got;
    WsEvent e;
    for (char c : frame) {
      ws_feed(r, std::string_view(&c, 1));
      while (ws_next(r, e)) {
        ASSERT_EQ(e.kind, WsEvent::kBinary);
        got += e.payload;
      }
    }
    EXPECT_EQ(got, payload) << size;
    EXPECT_TRUE(r.pending.empty());
    // The server's own frames use the same length forms, unmasked.
    WsReader client;
    client.require_mask = false;
    auto back = read_all(client, ws_frame(kWsBinary, payload));
    if (size == 0) {
      EXPECT_TRUE(back.empty());
    } else {
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].payload, payload);
    }
  }
}

TEST(WebSocketFrame, FragmentsWithControlFramesBetween) {
  WsReader r;
  std::string bytes = ws_client_frame(kWsText, "res", 1, false) + ws_client_frame(kWsPing, "p1", 2) +
                      ws_client_frame(kWsContinuation, "ize 1", 3, false) +
                      ws_client_frame(kWsContinuation, "00 30", 4, true) +
                      ws_client_frame(kWsBinary, "ab", 5, false) + ws_client_frame(kWsPong, "", 6) +
                      ws_client_frame(kWsContinuation, "cd", 7, true);
  auto events = read_all(r, bytes);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, WsEvent::kPing);
  EXPECT_EQ(events[0].payload, "p1");
  EXPECT_EQ(events[1].kind, WsEvent::kText);
  EXPECT_EQ(events[1].payload, "resize 100 30");
  EXPECT_EQ(events[2].kind, WsEvent::kBinary);  // binary parts are handed on as they come
  EXPECT_EQ(events[2].payload, "ab");
  EXPECT_EQ(events[3].kind, WsEvent::kPong);
  EXPECT_EQ(events[4].payload, "cd");
}

TEST(WebSocketFrame, CloseFrames) {
  struct Case {
    std::string payload;
    WsEvent::Kind kind;
    uint16_t code;
  };
  const Case cases[] = {
      {"", WsEvent::kClose, kWsCloseNoStatus},
      {std::string("\x03\xe8", 2) + "bye", WsEvent::kClose, 1000},
      {std::string("\x0f\xa0", 2), WsEvent::kClose, 4000},
      {std::string("\x03", 1), WsEvent::kError, kWsCloseProtocolError},      // half a code
      {std::string("\x03\xed", 2), WsEvent::kError, kWsCloseProtocolError},  // 1005 is never sent
      {std::string("\x00\x00", 2), WsEvent::kError, kWsCloseProtocolError},
      {std::string("\x03\xe8\xff", 3), WsEvent::kError, kWsCloseInvalidData},  // reason not UTF-8
  };
  for (const Case& c : cases) {
    WsReader r;
    auto events = read_all(r, ws_client_frame(kWsClose, c.payload, kKey));
    ASSERT_EQ(events.size(), 1u);
    const uint16_t sent = c.payload.size() >= 2
                              ? static_cast<uint16_t>((static_cast<uint8_t>(c.payload[0]) << 8) |
                                                      static_cast<uint8_t>(c.payload[1]))
                              : 0;
    EXPECT_EQ(events[0].kind, c.kind) << sent;
    EXPECT_EQ(events[0].code, c.code) << sent;
  }
  EXPECT_EQ(ws_close_frame(1000, "ok"), std::string("\x88\x04\x03\xe8ok", 6));
  // A long reason is cut to fit a control frame, never inside a character.
  const std::string frame = ws_close_frame(1000, std::string(200, 'a') + "\xc3\xa9");
  EXPECT_EQ(frame.size(), 2u + 125u);
}

TEST(WebSocketFrame, ProtocolErrorsCloseTheConnection) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
  };
  const std::string masked_len0 = raw_header(0x82, 0x80) + std::string(4, '\0');
  const Case cases[] = {
      {"unmasked from a client", raw_header(0x82, 0x01) + "x", kWsCloseProtocolError},
      {"reserved bit", raw_header(0xC2, 0x80) + std::string(4, '\0'), kWsCloseProtocolError},
      {"unknown opcode", raw_header(0x83, 0x80) + std::string(4, '\0'), kWsCloseProtocolError},
      {"fragmented ping", ws_client_frame(kWsPing, "x", kKey, false), kWsCloseProtocolError},
      {"long ping", ws_client_frame(kWsPing, std::string(126, 'x'), kKey), kWsCloseProtocolError},
      {"continuation first", ws_client_frame(kWsContinuation, "x", kKey), kWsCloseProtocolError},
      {"new message inside one", ws_client_frame(kWsBinary, "x", kKey, false) + ws_client_frame(kWsText, "y", kKey),
       kWsCloseProtocolError},
      {"16-bit length under 126", raw_header(0x82, 0xFE) + std::string("\x00\x05", 2), kWsCloseProtocolError},
      {"64-bit length top bit", raw_header(0x82, 0xFF) + std::string("\x80\0\0\0\0\0\0\0", 8),
       kWsCloseProtocolError},
      {"oversize frame, told by its header", raw_header(0x82, 0xFF) + std::string("\0\0\0\0\0\x10\0\0", 8),
       kWsCloseTooBig},
      {"text not UTF-8", ws_client_frame(kWsText, "\xc3\x28", kKey), kWsCloseInvalidData},
      {"text message over its limit",
       ws_client_frame(kWsText, std::string(3000, 'a'), kKey, false) +
           ws_client_frame(kWsContinuation, std::string(3000, 'a'), kKey),
       kWsCloseTooBig},
  };
  for (const Case& c : cases) {
    WsReader r;
    auto events = read_all(r, c.bytes + masked_len0);
    ASSERT_FALSE(events.empty()) << c.what;
    EXPECT_EQ(events.back().kind, WsEvent::kError) << c.what;
    EXPECT_EQ(events.back().code, c.code) << c.what;
    // Nothing is read after the error, whatever follows.
    EXPECT_TRUE(read_all(r, ws_client_frame(kWsBinary, "more", kKey)).empty()) << c.what;
  }
}

TEST(WebSocketFrame, Utf8Validation) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},          {"\xc3\xa9", true},          {"\xe2\x94\x80", true},  // box drawing
      {"\xf0\x9f\x98\x80", true}, {"\xc0\xaf", false},        {"\xe0\x80\xaf", false},  // overlongs
      {"\xed\xa0\x80", false},  {"\xf4\x90\x80\x80", false},  {"\xe2\x94", false},     // surrogate, >10FFFF, cut
      {"\x80", false},          {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_valid(c.text), c.valid) << c.text;
}

}  // namespace websocket_frame_test
}  // namespace tarq
