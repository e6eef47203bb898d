#pragma once

#include <array>
#include <cstdint>

#include "core/util/control_keys.h"

namespace tarq {

// Control bytes of the Xmodem family (and the cancel sequence of all three;
// it ends with backspaces, kBackspace of core/util/control_keys.h).
inline constexpr uint8_t kSoh = 0x01;        // 128-byte block follows
inline constexpr uint8_t kStx = 0x02;        // 1024-byte block follows
inline constexpr uint8_t kEot = 0x04;        // end of file
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;        // also: "send with checksums"
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kCrcRequest = 'C';  // "send with CRC-16"
inline constexpr uint8_t kStreamRequest = 'G';  // "send with CRC-16, no acknowledgements"
inline constexpr uint8_t kFill = 0x1A;       // pads a short block

// Zmodem framing.
inline constexpr uint8_t kZPad = '*';
inline constexpr uint8_t kZDle = 0x18;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
// Header formats (the byte after ZPAD ZDLE).
inline constexpr uint8_t kZBin16 = 'A';  // binary, CRC-16
inline constexpr uint8_t kZHex = 'B';    // hexadecimal, CRC-16
inline constexpr uint8_t kZBin32 = 'C';  // binary, CRC-32

// Frame types.
enum ZFrame : int {
  kZRqInit = 0,
  kZRInit = 1,
  kZSInit = 2,
  kZAck = 3,
  kZFile = 4,
  kZSkip = 5,
  kZNak = 6,
  kZAbort = 7,
  kZFin = 8,
  kZRPos = 9,
  kZData = 10,
  kZEof = 11,
  kZFErr = 12,
  kZChallenge = 14,
};

// Subpacket ends (sent after ZDLE).
inline constexpr uint8_t kZCrcE = 'h';  // end of frame, header follows
inline constexpr uint8_t kZCrcG = 'i';  // frame goes on, no answer
inline constexpr uint8_t kZCrcQ = 'j';  // frame goes on, ZACK expected
inline constexpr uint8_t kZCrcW = 'k';  // end of frame, ZACK expected

// ZRINIT capability bits (ZF0) and flag positions in a header.
inline constexpr uint8_t kCanFdx = 0x01;
inline constexpr uint8_t kCanOvIO = 0x02;
inline constexpr uint8_t kCanFc32 = 0x20;
inline constexpr uint8_t kEscCtl = 0x40;  // the receiver wants every control byte escaped
inline constexpr int kZP0 = 0, kZP1 = 1, kZP2 = 2, kZP3 = 3;
inline constexpr int kZF0 = 3;  // flags are numbered from the other end

// What each byte does after a ZDLE in received data.
enum class ZdleKind : uint8_t {
  kBad,        // not a valid escape
  kValue,      // an escaped data byte: ZdleCode::value
  kFrameEnd,   // a subpacket end (ZCRCE .. ZCRCW)
  kCan,        // another ZDLE (CAN): counts towards a cancel
};
struct ZdleCode {
  ZdleKind kind;
  uint8_t value;
};

namespace protocol_tables {

// Every byte after ZDLE: ZCRCE..ZCRCW end a subpacket; "l" and "m" stand for
// 0x7F and 0xFF; any byte whose bits 5-6 are 10 is the data byte XOR 0x40 (so
// a receiver takes whatever a sender chose to escape); ZDLE itself is a CAN.
constexpr std::array<ZdleCode, 256> make_zdle_codes() {
  std::array<ZdleCode, 256> t{};
  for (int b = 0; b < 256; ++b) {
    ZdleCode c{ZdleKind::kBad, 0};
    if (b >= kZCrcE && b <= kZCrcW) {
      c = {ZdleKind::kFrameEnd, static_cast<uint8_t>(b)};
    } else if (b == 'l') {
      c = {ZdleKind::kValue, 0x7F};
    } else if (b == 'm') {
      c = {ZdleKind::kValue, 0xFF};
    } else if (b == kZDle) {
      c = {ZdleKind::kCan, 0};
    } else if ((b & 0x60) == 0x40) {
      c = {ZdleKind::kValue, static_cast<uint8_t>(b ^ 0x40)};
    }
    t[static_cast<size_t>(b)] = c;
  }
  return t;
}

// Bytes a sender always escapes: ZDLE, DLE, XON, XOFF and their high-bit
// forms. (CR after "@" is escaped by a rule on the previous byte.)
inline constexpr uint8_t kAlwaysEscaped[] = {0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93};

// 1 for a byte that must be escaped; with all_controls, also every control
// byte in either parity (a receiver that asked for ESCCTL).
constexpr std::array<uint8_t, 256> make_escape_table(bool all_controls) {
  std::array<uint8_t, 256> t{};
  for (uint8_t b : kAlwaysEscaped) t[b] = 1;
  if (all_controls) {
    for (int b = 0; b < 256; ++b)
      if ((b & 0x60) == 0) t[static_cast<size_t>(b)] = 1;
  }
  return t;
}

// Where a run of plain bytes ends: for a sender, at any byte it may have to
// escape (CR and its high form by the "@" rule); for a receiver, at ZDLE and
// at flow control.
constexpr std::array<uint8_t, 256> make_send_stops(bool all_controls) {
  std::array<uint8_t, 256> t = make_escape_table(all_controls);
  t[0x0D] = t[0x8D] = 1;
  return t;
}
constexpr std::array<uint8_t, 256> make_receive_stops() {
  std::array<uint8_t, 256> t{};
  for (uint8_t b : {0x18, 0x11, 0x13, 0x91, 0x93}) t[b] = 1;
  return t;
}

}  // namespace protocol_tables

inline constexpr std::array<ZdleCode, 256> kZdleCodes = protocol_tables::make_zdle_codes();
inline constexpr std::array<uint8_t, 256> kEscapeNormal = protocol_tables::make_escape_table(false);
inline constexpr std::array<uint8_t, 256> kEscapeControls = protocol_tables::make_escape_table(true);
inline constexpr std::array<uint8_t, 256> kSendStopsNormal = protocol_tables::make_send_stops(false);
inline constexpr std::array<uint8_t, 256> kSendStopsControls = protocol_tables::make_send_stops(true);
inline constexpr std::array<uint8_t, 256> kReceiveStops = protocol_tables::make_receive_stops();

// Limits and time-outs.
inline constexpr size_t kZBufferSize = 8300;     // largest subpacket accepted
inline constexpr size_t kZFileInfoSize = 8299;   // largest ZFILE subpacket accepted
inline constexpr size_t kZBlockSize = 1024;      // subpacket size this side sends
inline constexpr int kZGarbageLimit = 4096;      // bytes before a header
inline constexpr int kZCancelCount = 5;          // CANs in a row that cancel
inline constexpr size_t kMaxNameLength = 63;     // bytes of a received file name

}  // namespace tarq
