#include "transfer/link.h"

#include <algorithm>

#include "core/platform/clock.h"
#include "transfer/protocol_codes.h"

namespace tarq {

namespace {
// Longest single wait on the channel: the cancel check is asked at least
// this often while the engine waits.
constexpr int kWaitSliceMs = 1000;
}  // namespace

void Link::stop() {
  stopped_ = true;
  // Tell the peer before going silent; then nothing more is sent.
  out_len_ = 0;
  send_cancel();
  gone_ = true;
}

int Link::fill(int timeout_ms) {
  if (gone_) return kLinkGone;
  if (timeout_ms > 0 && out_len_ > 0 && !flush()) return kLinkGone;
  const int64_t deadline = monotonic_ms() + std::max(timeout_ms, 0);
  for (;;) {
    if (channel_.cancelled && channel_.cancelled()) {
      stop();
      return kLinkGone;
    }
    const int64_t left = deadline - monotonic_ms();
    const int wait = static_cast<int>(std::clamp<int64_t>(left, 0, kWaitSliceMs));
    const long n = channel_.read(in_.data(), in_.size(), wait);
    if (n > 0) {
      in_pos_ = 1;
      in_len_ = static_cast<size_t>(n);
      return in_[0];
    }
    if (n < 0) {
      gone_ = true;
      return kLinkGone;
    }
    if (left <= kWaitSliceMs) return kLinkTimedOut;
  }
}

bool Link::waiting() {
  if (in_pos_ < in_len_) return true;
  if (gone_) return false;
  const long n = channel_.read(in_.data(), in_.size(), 0);
  if (n < 0) {
    gone_ = true;
    return false;
  }
  in_pos_ = 0;
  in_len_ = n > 0 ? static_cast<size_t>(n) : 0;
  return n > 0;
}

void Link::drain() {
  if (out_len_ == 0) return;
  if (!gone_ && !channel_.write(out_.data(), out_len_)) gone_ = true;
  out_len_ = 0;
}

void Link::put(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    if (out_len_ == out_.size()) drain();
    const size_t n = std::min(length, out_.size() - out_len_);
    std::copy(bytes, bytes + n, out_.data() + out_len_);
    out_len_ += n;
    bytes += n;
    length -= n;
  }
}

bool Link::flush() {
  drain();
  if (!gone_ && !channel_.flush()) gone_ = true;
  return !gone_;
}

void Link::purge() {
  in_pos_ = in_len_ = 0;
  if (!gone_) channel_.purge();
}

void Link::send_cancel() {
  for (int i = 0; i < 8; ++i) put(kCan);
  for (int i = 0; i < 8; ++i) put(kBackspace);
  flush();
}

}  // namespace tarq
