// The Xmodem/Ymodem block reader over any byte stream: no crash, a block is
// only ever 128 or 1024 bytes with a number in 0..255, and the reader always
// gets through the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transfer/xmodem_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool crc = data[0] & 1;
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  size_t pos = 0;
  tarq::ByteChannel ch;
  ch.read = [&](uint8_t* buf, size_t cap, int) -> long {
    if (pos == n) return tarq::kChannelGone;  // the connection ends with the input
    size_t k = n - pos;
    if (k > 13) k = 13;
    if (k > cap) k = cap;
    for (size_t i = 0; i < k; ++i) buf[i] = p[pos + i];
    pos += k;
    return static_cast<long>(k);
  };
  ch.write = [](const uint8_t*, size_t) { return true; };
  ch.flush = [] { return true; };
  ch.purge = [] {};
  ch.cancelled = [] { return false; };
  tarq::Link link(ch);
  tarq::XBlock block;
  for (int round = 0; round < 10000; ++round) {
    const int r = tarq::xread_block(link, crc, 0, &block);
    if (r == tarq::kXBlock) {
      if (block.length != 128 && block.length != 1024) abort();
      if (block.number < 0 || block.number > 255) abort();
    }
    if (link.gone()) break;
  }
  return 0;
}
