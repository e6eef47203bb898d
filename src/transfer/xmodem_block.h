#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "transfer/link.h"

namespace tarq {

// Xmodem and Ymodem blocks: SOH (128 bytes) or STX (1024 bytes), the block
// number and its complement, the data, then a CRC-16 (high byte first) or an
// 8-bit checksum.

struct XBlock {
  int number = 0;  // 0-255
  size_t length = 0;
  std::array<uint8_t, 1024> data{};
};

// Results of xread_block.
enum XRead : int {
  kXBlock = 0,      // a good block in *out
  kXEot = 1,        // end of file
  kXTimedOut = -1,  // no first byte in time
  kXCancelled = -2, // two CANs, or the link gone
  kXBad = -3,       // anything else: noise, a damaged or incomplete block
};

// Reads one block: the first byte within first_byte_ms, the rest within 2 s
// each; with crc the block ends in a CRC-16, else in a checksum.
int xread_block(Link& link, bool crc, int first_byte_ms, XBlock* out);

// Sends one block of 128 or 1024 bytes. Not flushed.
void xsend_block(Link& link, bool crc, int number, const uint8_t* data, size_t length);

}  // namespace tarq
