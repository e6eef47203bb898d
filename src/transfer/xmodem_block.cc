#include "transfer/xmodem_block.h"

#include "transfer/crc.h"
#include "transfer/protocol_codes.h"

namespace tarq {

namespace {
constexpr int kBlockByteMs = 2000;
constexpr int kSecondCanMs = 1000;
}  // namespace

int xread_block(Link& link, bool crc, int first_byte_ms, XBlock* out) {
  const int first = link.get(first_byte_ms);
  if (first == kLinkTimedOut) return kXTimedOut;
  if (first == kLinkGone) return kXCancelled;
  if (first == kEot) return kXEot;
  if (first == kCan) {
    const int second = link.get(kSecondCanMs);
    return second == kCan || second == kLinkGone ? kXCancelled : kXBad;
  }
  if (first != kSoh && first != kStx) return kXBad;
  const size_t length = first == kSoh ? 128 : 1024;
  // Number, complement, data, check: every byte within its time.
  uint8_t head[2];
  for (uint8_t& b : head) {
    const int c = link.get(kBlockByteMs);
    if (c == kLinkGone) return kXCancelled;
    if (c < 0) return kXBad;
    b = static_cast<uint8_t>(c);
  }
  for (size_t i = 0; i < length; ++i) {
    const int c = link.get(kBlockByteMs);
    if (c == kLinkGone) return kXCancelled;
    if (c < 0) return kXBad;
    out->data[i] = static_cast<uint8_t>(c);
  }
  uint8_t check[2];
  const int check_length = crc ? 2 : 1;
  for (int i = 0; i < check_length; ++i) {
    const int c = link.get(kBlockByteMs);
    if (c == kLinkGone) return kXCancelled;
    if (c < 0) return kXBad;
    check[i] = static_cast<uint8_t>(c);
  }
  if (head[0] + head[1] != 255) return kXBad;
  if (crc) {
    if (crc16_of(out->data.data(), length) != (check[0] << 8 | check[1])) return kXBad;
  } else {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + out->data[i]);
    if (sum != check[0]) return kXBad;
  }
  out->number = head[0];
  out->length = length;
  return kXBlock;
}

void xsend_block(Link& link, bool crc, int number, const uint8_t* data, size_t length) {
  link.put(length == 1024 ? kStx : kSoh);
  link.put(static_cast<uint8_t>(number));
  link.put(static_cast<uint8_t>(255 - (number & 0xFF)));
  link.put(data, length);
  if (crc) {
    const uint16_t c = crc16_of(data, length);
    link.put(static_cast<uint8_t>(c >> 8));
    link.put(static_cast<uint8_t>(c));
  } else {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    link.put(sum);
  }
}

}  // namespace tarq
