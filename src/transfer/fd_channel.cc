#include "transfer/fd_channel.h"

#include "core/platform/stream.h"

namespace tarq {

namespace {
constexpr int kStallMs = 60000;
constexpr int kPurgeQuietMs = 100;
}  // namespace

ByteChannel fd_channel(int in_fd, int out_fd, std::function<bool()> stop) {
  const StreamFd in = stream_fd(in_fd);
  const StreamFd out = in_fd == out_fd ? in : stream_fd(out_fd);
  ByteChannel c;
  c.read = [in](uint8_t* buffer, size_t size, int timeout_ms) -> long {
    const long n = stream_read(in, buffer, size, timeout_ms);
    return n < 0 ? kChannelGone : n;
  };
  c.write = [out](const uint8_t* bytes, size_t length) {
    return stream_write_all(out, bytes, length, kStallMs) >= 0;
  };
  c.flush = [] { return true; };
  c.purge = [in] {
    uint8_t scratch[4096];
    while (stream_read(in, scratch, sizeof scratch, kPurgeQuietMs) > 0) {
    }
  };
  c.cancelled = [stop = std::move(stop)] { return stop && stop(); };
  return c;
}

}  // namespace tarq
