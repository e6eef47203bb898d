#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "transfer/link.h"
#include "transfer/protocol_codes.h"

namespace tarq {

// Zmodem frames on a link: escaping, hex and binary headers, data
// subpackets, and the readers for each. No file or session state: the
// sender and receiver build on these.

// A header: the frame type and its four bytes P0..P3 (as flags, P3 is ZF0).
struct ZHeader {
  int type = 0;
  std::array<uint8_t, 4> p{};
  uint32_t position() const {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
};
ZHeader zheader(int type, uint32_t position = 0);
ZHeader zheader_flags(int type, uint8_t f0, uint8_t f1 = 0, uint8_t f2 = 0, uint8_t f3 = 0);

// Results of the readers besides a frame type, byte or subpacket end.
inline constexpr int kZTimedOut = -1;
inline constexpr int kZCancelled = -2;  // five CANs in a row, a lost connection, or a stop
inline constexpr int kZBad = -3;        // bad header, bad escape or bad CRC

// zdl_read gives a subpacket end as this flag with the end byte.
inline constexpr int kZFrameEndFlag = 0x100;

// The state one transfer keeps for framing.
struct ZLink {
  explicit ZLink(Link& l) : link(l) {}
  Link& link;
  bool send_crc32 = false;   // what this side sends (from the receiver's capabilities)
  bool recv_crc32 = false;   // the CRC of the subpacket after the last header read
  const std::array<uint8_t, 256>* escapes = &kEscapeNormal;
  int can_count = 0;         // CANs in a row seen by zdl_read
  uint8_t last_sent = 0;     // the last byte given to zsend_byte, before escaping
};

// One data byte, escaped when it is one of the always-escaped bytes (or a
// control byte, when the receiver asked for that), or a CR after "@".
inline void zsend_byte(ZLink& z, uint8_t b) {
  if ((*z.escapes)[b] || ((b & 0x7F) == 0x0D && (z.last_sent & 0x7F) == 0x40)) {
    z.link.put(kZDle);
    z.link.put(static_cast<uint8_t>(b ^ 0x40));
  } else {
    z.link.put(b);
  }
  z.last_sent = b;
}

// Hex header: "**", ZDLE, "B", seven bytes as lower-case hex pairs, CR LF,
// XON (not after ZACK or ZFIN); flushed.
void zsend_hex_header(ZLink& z, const ZHeader& h);
// Binary header: ZPAD ZDLE "C" with CRC-32 when send_crc32, else "A" with
// CRC-16; every byte escaped. Not flushed.
void zsend_binary_header(ZLink& z, const ZHeader& h);
// A data subpacket ending with `end` (ZCRCE .. ZCRCW), with the CRC this side
// sends; XON after ZCRCW. Not flushed.
void zsend_data(ZLink& z, const uint8_t* data, size_t length, uint8_t end);

// One byte of escaped data: the byte, kZFrameEndFlag | end, kZTimedOut,
// kZCancelled or kZBad (a bad escape). XON and XOFF in both parities are
// dropped, as line noise from flow control.
int zdl_read(ZLink& z, int timeout_ms);

// Scans for a header, waiting up to timeout_ms for each byte. Returns the
// frame type (the header in *out, its CRC kind in recv_crc32), kZTimedOut,
// kZCancelled (more than four CANs in a row, or the link gone) or kZBad (a
// damaged header, or 4096 bytes of garbage). With skip_stale, garbage and
// damaged headers are passed over without limit: after asking the sender to
// go back (ZRPOS), what is still in flight is stale and is skipped up to the
// sender's next header.
int zget_header(ZLink& z, int timeout_ms, ZHeader* out, bool skip_stale = false);

// Reads a data subpacket into buffer (at most capacity bytes), waiting up to
// 10 s per byte. Returns the end byte (ZCRCE .. ZCRCW) with the length in
// *length, or kZTimedOut, kZCancelled or kZBad (bad CRC, an escape error, or
// more than capacity bytes).
int zread_data(ZLink& z, uint8_t* buffer, size_t capacity, size_t* length);

}  // namespace tarq
