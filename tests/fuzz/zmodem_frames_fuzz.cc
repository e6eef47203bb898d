// The Zmodem header and subpacket readers over any byte stream: they must
// not crash, must keep subpackets within the buffer they were given, and
// must always get through the input (every call either takes bytes or ends
// at its end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transfer/zmodem_codec.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the mode: skipping stale input, the CRC of data,
  // and a small buffer.
  const uint8_t mode = data[0];
  Input in{data + 1, size - 1};
  tarq::ByteChannel ch;
  ch.read = [&in](uint8_t* buf, size_t cap, int) -> long {
    // Bytes come in pieces of up to 7, as they might from a socket; after
    // the last the connection is gone.
    if (in.pos == in.size) return tarq::kChannelGone;
    size_t n = in.size - in.pos;
    if (n > 7) n = 7;
    if (n > cap) n = cap;
    for (size_t i = 0; i < n; ++i) buf[i] = in.data[in.pos + i];
    in.pos += n;
    return static_cast<long>(n);
  };
  ch.write = [](const uint8_t*, size_t) { return true; };
  ch.flush = [] { return true; };
  ch.purge = [] {};
  ch.cancelled = [] { return false; };
  tarq::Link link(ch);
  tarq::ZLink z(link);
  const size_t capacity = (mode & 4) ? 64 : tarq::kZBufferSize;
  static uint8_t buffer[tarq::kZBufferSize + 16];
  for (int round = 0; round < 1000; ++round) {
    const size_t before = in.pos;
    tarq::ZHeader h;
    const int type = tarq::zget_header(z, 0, &h, (mode & 1) != 0);
    if (link.gone()) break;
    if (type >= 0 && (mode & 2)) {
      size_t n = 0;
      const int end = tarq::zread_data(z, buffer, capacity, &n);
      if (end >= 0 && n > capacity) abort();
      if (end >= 0 && (end < tarq::kZCrcE || end > tarq::kZCrcW)) abort();
    }
    if (in.pos == before && !link.waiting()) break;
  }
  return 0;
}
