#include "transfer/zmodem_codec.h"

#include "core/platform/clock.h"
#include "transfer/crc.h"

namespace tarq {

namespace {

// Once a header has begun, each of its bytes must follow within this time.
constexpr int kHeaderByteMs = 10000;
// A subpacket's bytes, each.
constexpr int kDataByteMs = 10000;
// The CR LF after a hex header.
constexpr int kHexTailMs = 100;
// Skipping stale input after a ZRPOS ends after this long without a header.
constexpr int64_t kSkipLimitMs = 60000;

constexpr char kHexDigits[] = "0123456789abcdef";

int link_result(int b) { return b == kLinkTimedOut ? kZTimedOut : kZCancelled; }

bool is_flow_control(int b) { return (b & 0x7D) == 0x11; }

// A byte with XON and XOFF (both parities) dropped.
int read_plain(ZLink& z, int timeout_ms) {
  for (;;) {
    const int b = z.link.get(timeout_ms);
    if (b < 0) return link_result(b);
    if (!is_flow_control(b)) return b;
  }
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The seven bytes of a hex header (type, P0..P3, CRC-16).
int read_hex_header(ZLink& z, uint8_t* bytes) {
  for (int i = 0; i < 7; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const int c = read_plain(z, kHeaderByteMs);
      if (c < 0) return c;
      const int d = hex_value(c);
      if (d < 0) return kZBad;
      v = v * 16 + d;
    }
    bytes[i] = static_cast<uint8_t>(v);
  }
  if (crc16_of(bytes, 5) != (bytes[5] << 8 | bytes[6])) return kZBad;
  // CR LF usually follows (its CR in either parity); anything else stays
  // in the input.
  int c = z.link.peek(kHexTailMs);
  if (c >= 0 && (c & 0x7F) == '\r') {
    z.link.get(0);
    c = z.link.peek(kHexTailMs);
    if (c >= 0 && (c & 0x7F) == '\n') z.link.get(0);
  }
  return 0;
}

// The `count` escaped bytes of a binary header.
int read_binary_header(ZLink& z, uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const int c = zdl_read(z, kHeaderByteMs);
    if (c < 0) return c;
    if (c & kZFrameEndFlag) return kZBad;
    bytes[i] = static_cast<uint8_t>(c);
  }
  if (count == 7) return crc16_of(bytes, 5) == (bytes[5] << 8 | bytes[6]) ? 0 : kZBad;
  const uint32_t got = bytes[5] | uint32_t{bytes[6]} << 8 | uint32_t{bytes[7]} << 16 | uint32_t{bytes[8]} << 24;
  return crc32_of(bytes, 5) == got ? 0 : kZBad;
}

void put_hex(Link& link, uint8_t b) {
  link.put(static_cast<uint8_t>(kHexDigits[b >> 4]));
  link.put(static_cast<uint8_t>(kHexDigits[b & 15]));
}

}  // namespace

ZHeader zheader(int type, uint32_t position) {
  ZHeader h;
  h.type = type;
  for (int i = 0; i < 4; ++i) h.p[static_cast<size_t>(i)] = static_cast<uint8_t>(position >> (8 * i));
  return h;
}

ZHeader zheader_flags(int type, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  ZHeader h;
  h.type = type;
  h.p = {f3, f2, f1, f0};
  return h;
}

void zsend_hex_header(ZLink& z, const ZHeader& h) {
  const uint8_t bytes[5] = {static_cast<uint8_t>(h.type), h.p[0], h.p[1], h.p[2], h.p[3]};
  const uint16_t crc = crc16_of(bytes, 5);
  z.link.put(kZPad);
  z.link.put(kZPad);
  z.link.put(kZDle);
  z.link.put(kZHex);
  for (uint8_t b : bytes) put_hex(z.link, b);
  put_hex(z.link, static_cast<uint8_t>(crc >> 8));
  put_hex(z.link, static_cast<uint8_t>(crc));
  z.link.put('\r');
  z.link.put('\n');
  if (h.type != kZAck && h.type != kZFin) z.link.put(kXon);
  z.link.flush();
}

void zsend_binary_header(ZLink& z, const ZHeader& h) {
  const uint8_t bytes[5] = {static_cast<uint8_t>(h.type), h.p[0], h.p[1], h.p[2], h.p[3]};
  z.link.put(kZPad);
  z.link.put(kZDle);
  z.link.put(z.send_crc32 ? kZBin32 : kZBin16);
  for (uint8_t b : bytes) zsend_byte(z, b);
  if (z.send_crc32) {
    const uint32_t crc = crc32_of(bytes, 5);
    for (int i = 0; i < 4; ++i) zsend_byte(z, static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    const uint16_t crc = crc16_of(bytes, 5);
    zsend_byte(z, static_cast<uint8_t>(crc >> 8));
    zsend_byte(z, static_cast<uint8_t>(crc));
  }
}

void zsend_data(ZLink& z, const uint8_t* data, size_t length, uint8_t end) {
  // Runs of bytes that need no escape go out as they are.
  const auto& stops = z.escapes == &kEscapeControls ? kSendStopsControls : kSendStopsNormal;
  size_t i = 0;
  while (i < length) {
    size_t j = i;
    while (j < length && !stops[data[j]]) ++j;
    if (j > i) {
      z.link.put(data + i, j - i);
      z.last_sent = data[j - 1];
      i = j;
    }
    if (i < length) zsend_byte(z, data[i++]);
  }
  z.link.put(kZDle);
  z.link.put(end);
  if (z.send_crc32) {
    uint32_t crc = crc32_update_block(0xFFFFFFFFu, data, length);
    crc = ~crc32_update(crc, end);
    for (int i = 0; i < 4; ++i) zsend_byte(z, static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    const uint16_t crc = crc16_update(crc16_of(data, length), end);
    zsend_byte(z, static_cast<uint8_t>(crc >> 8));
    zsend_byte(z, static_cast<uint8_t>(crc));
  }
  if (end == kZCrcW) z.link.put(kXon);
}

int zdl_read(ZLink& z, int timeout_ms) {
  for (;;) {
    int b = z.link.get(timeout_ms);
    if (b < 0) return link_result(b);
    if (is_flow_control(b)) continue;
    if (b != kZDle) {
      z.can_count = 0;
      return b;
    }
    // An escape: further CANs count towards a cancel, flow control is noise.
    ++z.can_count;
    for (;;) {
      b = z.link.get(timeout_ms);
      if (b < 0) return link_result(b);
      if (is_flow_control(b)) continue;
      const ZdleCode code = kZdleCodes[static_cast<size_t>(b)];
      if (code.kind == ZdleKind::kCan) {
        if (++z.can_count >= kZCancelCount) return kZCancelled;
        continue;
      }
      z.can_count = 0;
      if (code.kind == ZdleKind::kValue) return code.value;
      if (code.kind == ZdleKind::kFrameEnd) return kZFrameEndFlag | code.value;
      return kZBad;
    }
  }
}

int zget_header(ZLink& z, int timeout_ms, ZHeader* out, bool skip_stale) {
  int garbage = 0;
  int cans = 0;
  int pads = 0;  // ZPADs just seen (one or two start a header)
  const int64_t skip_until = skip_stale ? monotonic_ms() + kSkipLimitMs : 0;
  for (;;) {
    // Once a header has begun, its next byte may take longer than a look.
    const int b = read_plain(z, pads == 0 ? timeout_ms : kHeaderByteMs);
    if (b < 0) return b;
    if (b == kZPad && pads < 2) {
      ++pads;
      cans = 0;
      continue;
    }
    if (b == kZDle && pads > 0) {
      pads = 0;
      const int format = read_plain(z, kHeaderByteMs);
      if (format < 0) return format;
      uint8_t bytes[9];
      int r = 1;  // not a header format: scan on
      if (format == kZHex) r = read_hex_header(z, bytes);
      if (format == kZBin16) r = read_binary_header(z, bytes, 7);
      if (format == kZBin32) r = read_binary_header(z, bytes, 9);
      if (r == 0) {
        out->type = bytes[0];
        out->p = {bytes[1], bytes[2], bytes[3], bytes[4]};
        z.recv_crc32 = format == kZBin32;
        return out->type;
      }
      if (r == kZTimedOut || r == kZCancelled) return r;
      if (r == kZBad && !skip_stale) return kZBad;
      continue;
    }
    pads = b == kZPad ? 2 : 0;
    if (b == kCan) {
      if (++cans > kZCancelCount - 1) return kZCancelled;
      continue;
    }
    cans = 0;
    if (!skip_stale) {
      if (++garbage > kZGarbageLimit) return kZBad;
    } else if ((++garbage & 4095) == 0 && monotonic_ms() > skip_until) {
      return kZBad;
    }
  }
}

int zread_data(ZLink& z, uint8_t* buffer, size_t capacity, size_t* length) {
  size_t n = 0;
  int end;
  for (;;) {
    // Plain bytes already buffered are taken as a run; escapes, flow
    // control and the wait for more go through zdl_read.
    const size_t run = z.link.take_run(buffer + n, capacity - n, kReceiveStops);
    if (run > 0) {
      n += run;
      z.can_count = 0;
    }
    const int c = zdl_read(z, kDataByteMs);
    if (c < 0) return c;
    if (c & kZFrameEndFlag) {
      end = c & 0xFF;
      break;
    }
    if (n >= capacity) return kZBad;
    buffer[n++] = static_cast<uint8_t>(c);
  }
  uint8_t crc_bytes[4];
  const int crc_length = z.recv_crc32 ? 4 : 2;
  for (int i = 0; i < crc_length; ++i) {
    const int c = zdl_read(z, kDataByteMs);
    if (c < 0) return c;
    if (c & kZFrameEndFlag) return kZBad;
    crc_bytes[i] = static_cast<uint8_t>(c);
  }
  if (z.recv_crc32) {
    uint32_t crc = crc32_update_block(0xFFFFFFFFu, buffer, n);
    crc = ~crc32_update(crc, static_cast<uint8_t>(end));
    const uint32_t got = crc_bytes[0] | uint32_t{crc_bytes[1]} << 8 | uint32_t{crc_bytes[2]} << 16 |
                         uint32_t{crc_bytes[3]} << 24;
    if (crc != got) return kZBad;
  } else {
    const uint16_t crc = crc16_update(crc16_of(buffer, n), static_cast<uint8_t>(end));
    if (crc != (crc_bytes[0] << 8 | crc_bytes[1])) return kZBad;
  }
  *length = n;
  return end;
}

}  // namespace tarq
