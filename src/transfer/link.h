#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/byte_channel.h"

namespace tarq {

// Results of Link::get besides a byte.
inline constexpr int kLinkTimedOut = -1;
inline constexpr int kLinkGone = -2;  // the connection is lost or the transfer was stopped

// The engine's buffered side of a byte channel: reads come from a block of
// input taken at once, writes collect until flush (or until the buffer is
// full). Once the channel reports a lost connection, or its cancel check says
// stop, the link is gone for good: reads give kLinkGone and writes are
// dropped. A stop sends the cancel sequence first, so the peer ends too.
class Link {
 public:
  explicit Link(ByteChannel& channel) : channel_(channel) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The next byte, waiting up to timeout_ms; kLinkTimedOut or kLinkGone.
  // Pending output is flushed before any wait, so nothing said is left
  // unsent while this side listens.
  int get(int timeout_ms) {
    if (in_pos_ < in_len_) return in_[in_pos_++];
    return fill(timeout_ms);
  }
  // The next byte without taking it, waiting up to timeout_ms; kLinkTimedOut
  // or kLinkGone.
  int peek(int timeout_ms) {
    if (in_pos_ < in_len_) return in_[in_pos_];
    const int b = fill(timeout_ms);
    if (b >= 0) --in_pos_;
    return b;
  }
  // True when a byte is waiting now (looks, does not wait).
  bool waiting();

  // Moves buffered input into out up to the first byte marked in `stops`,
  // `max` bytes, or the end of what is buffered. Returns the count (0 when
  // the next byte is a stop or nothing is buffered). Never waits.
  size_t take_run(uint8_t* out, size_t max, const std::array<uint8_t, 256>& stops) {
    const uint8_t* p = in_.data() + in_pos_;
    const size_t limit = std::min(max, in_len_ - in_pos_);
    size_t n = 0;
    while (n < limit && !stops[p[n]]) ++n;
    std::copy(p, p + n, out);
    in_pos_ += n;
    return n;
  }

  void put(uint8_t b) {
    if (out_len_ == out_.size()) drain();
    out_[out_len_++] = b;
  }
  void put(const uint8_t* bytes, size_t length);
  void put(std::string_view bytes) { put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  // Sends everything pending; false when the link is gone.
  bool flush();
  // Output collected and not yet handed to the channel.
  size_t pending() const { return out_len_; }
  // Forgets that output (it was never sent).
  void drop_output() { out_len_ = 0; }

  // Drops buffered input, then discards input until 100 ms pass without a byte.
  void purge();
  // The cancel sequence (eight CAN, eight backspaces), flushed.
  void send_cancel();

  bool gone() const { return gone_; }
  // Gone because the channel's cancel check said stop.
  bool stopped() const { return stopped_; }

 private:
  int fill(int timeout_ms);
  void drain();
  void stop();

  ByteChannel& channel_;
  std::array<uint8_t, 16384> in_{};
  size_t in_pos_ = 0;
  size_t in_len_ = 0;
  std::array<uint8_t, 16384> out_{};
  size_t out_len_ = 0;
  bool gone_ = false;
  bool stopped_ = false;
};

}  // namespace tarq
