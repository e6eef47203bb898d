#include "transfer/fd_channel.h"

#include "core/platform/stream.h"

namespace tarq {

namespace {
constexpr int kStallMs = 60000;
constexpr int kPurgeQuietMs = 100;
}  // namespace

ByteChannel fd_channel(int in_fd, int out_fd, std::function<bool()> stop) {
  ByteChannel c;
  c.read = [in_fd](uint8_t* buffer, size_t size, int timeout_ms) -> long {
    const long n = stream_read(in_fd, buffer, size, timeout_ms);
    return n < 0 ? kChannelGone : n;
  };
  c.write = [out_fd](const uint8_t* bytes, size_t length) {
    return stream_write_all(out_fd, bytes, length, kStallMs) >= 0;
  };
  c.flush = [] { return true; };
  c.purge = [in_fd] {
    uint8_t scratch[4096];
    while (stream_read(in_fd, scratch, sizeof scratch, kPurgeQuietMs) > 0) {
    }
  };
  c.cancelled = [stop = std::move(stop)] { return stop && stop(); };
  return c;
}

}  // namespace tarq
