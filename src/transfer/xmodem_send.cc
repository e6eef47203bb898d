// The Xmodem and Ymodem senders. The receiver's request decides the check
// (NAK: checksum, "C": CRC-16) and, with "G", streaming without
// acknowledgements. Xmodem sends one file; Ymodem sends a batch, each file
// announced in block 0 and the batch closed by an empty block 0.
#include <algorithm>
#include <array>

#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "transfer/engines.h"
#include "transfer/file_io.h"
#include "transfer/protocol_codes.h"
#include "transfer/xmodem_block.h"

namespace tarq {

namespace {

constexpr int64_t kReceiverWaitMs = 60000;
constexpr int kByteWaitMs = 1000;
constexpr int kXmodemAnswerWaitMs = 10000;
constexpr int kBlockTries = 10;
constexpr int kEotTries = 10;
constexpr int kEotWaitMs = 5000;

struct Mode {
  bool crc = false;
  bool stream = false;
};

// Waits for the receiver's request. False on two CANs, a lost link, or 60 s
// without a request.
bool wait_for_receiver(Link& link, Mode* mode) {
  const int64_t deadline = monotonic_ms() + kReceiverWaitMs;
  int cans = 0;
  while (monotonic_ms() < deadline) {
    const int b = link.get(kByteWaitMs);
    if (b == kLinkGone) return false;
    if (b == kCan) {
      if (++cans >= 2) return false;
      continue;
    }
    cans = 0;
    if (b == kNak) *mode = {false, false};
    else if (b == kCrcRequest) *mode = {true, false};
    else if (b == kStreamRequest) *mode = {true, true};
    else continue;
    return true;
  }
  return false;
}

// While streaming, the receiver speaks only to cancel; anything else it
// says (its "G" after block 0) is passed over. False on two CANs.
bool streaming_still_wanted(Link& link) {
  int cans = 0;
  while (link.waiting()) {
    const int b = link.get(0);
    if (b == kCan) {
      if (++cans >= 2) return false;
    } else {
      cans = 0;
    }
  }
  return !link.gone();
}

// Sends a block until the receiver accepts it. False when it never does,
// cancels, or the link is gone.
bool send_block(Link& link, const Mode& mode, int number, const uint8_t* data, size_t length) {
  if (mode.stream) {
    xsend_block(link, true, number, data, length);
    return streaming_still_wanted(link);
  }
  for (int tries = 0; tries < kBlockTries; ++tries) {
    xsend_block(link, mode.crc, number, data, length);
    link.flush();
    const int64_t deadline = monotonic_ms() + kXmodemAnswerWaitMs;
    int cans = 0;
    for (;;) {
      const int64_t left = deadline - monotonic_ms();
      const int b = left > 0 ? link.get(static_cast<int>(left)) : kLinkTimedOut;
      if (b == kAck) return true;
      if (b == kLinkGone) return false;
      if (b == kNak || b == kLinkTimedOut) break;  // send again
      if (b == kCan) {
        if (++cans >= 2) return false;
        continue;
      }
      cans = 0;  // noise is skipped
    }
  }
  return false;
}

// EOT until acknowledged. A "C" or "G" the receiver sent earlier (its
// streaming request after block 0) is passed over rather than taken for a
// refusal, so the EOT is not repeated into the next file's start.
bool send_eot(Link& link) {
  for (int tries = 0; tries < kEotTries; ++tries) {
    link.put(kEot);
    link.flush();
    const int64_t deadline = monotonic_ms() + kEotWaitMs;
    int cans = 0;
    for (;;) {
      const int64_t left = deadline - monotonic_ms();
      const int b = left > 0 ? link.get(static_cast<int>(left)) : kLinkTimedOut;
      if (b == kAck) return true;
      if (b == kLinkGone) return false;
      if (b == kNak || b == kLinkTimedOut) break;
      if (b == kCan) {
        if (++cans >= 2) return false;
        continue;
      }
      cans = 0;
    }
  }
  return false;
}

// The body of a file in blocks of block_size, then EOT.
bool send_body(Link& link, const Mode& mode, SourceFile& file, size_t block_size, const TransferOptions& options,
               const std::string& name, int number, int64_t* bytes_out) {
  std::array<uint8_t, 1024> block{};
  int64_t offset = 0;
  int block_number = 1;
  for (;;) {
    const long n = file.read(offset, block.data(), block_size);
    if (n < 0) {
      link.send_cancel();
      return false;
    }
    if (n == 0) break;
    // A short last piece of a 1K transfer goes in a 128-byte block when it fits.
    const size_t length = block_size == 1024 && n <= 128 ? 128 : block_size;
    std::fill(block.begin() + n, block.begin() + static_cast<long>(length), kFill);
    if (!send_block(link, mode, block_number, block.data(), length)) return false;
    offset += n;
    *bytes_out += n;
    block_number = (block_number + 1) & 0xFF;
    report(options, name, file.size(), offset, number, false, false);
  }
  return send_eot(link);
}

// Block 0: name, NUL, "size mtime mode"; 1024 bytes when that does not fit
// in 128. An empty name makes the empty block that ends a batch.
bool send_block_zero(Link& link, const Mode& mode, const std::string& name, int64_t size) {
  std::array<uint8_t, 1024> block{};
  size_t length = 128;
  if (!name.empty()) {
    std::string info = name;
    info += '\0';
    info += format("%lld %llo 100644", static_cast<long long>(size), static_cast<unsigned long long>(now_seconds()));
    if (info.size() + 1 > 128) length = 1024;
    std::copy_n(info.begin(), std::min(info.size(), length - 1), block.begin());
  }
  return send_block(link, mode, 0, block.data(), length);
}

}  // namespace

int xmodem_send(Link& link, char key, const std::vector<std::string>& paths, const TransferOptions& options,
                int64_t* bytes_out) {
  Mode mode;
  if (key == 'X' || key == 'K') {
    SourceFile file;
    if (paths.empty() || !file.open(paths[0])) {
      link.send_cancel();
      return 0;
    }
    if (!wait_for_receiver(link, &mode)) return 0;
    mode.stream = false;  // plain Xmodem always waits for each answer
    const std::string name(file_name_part(paths[0]));
    report(options, name, file.size(), 0, 1, false, false);
    const bool ok = send_body(link, mode, file, key == 'K' ? 1024 : 128, options, name, 1, bytes_out);
    report(options, name, file.size(), ok ? file.size() : 0, 1, true, ok);
    return ok ? 1 : 0;
  }

  if (!wait_for_receiver(link, &mode)) return 0;
  int sent = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    SourceFile file;
    if (!file.open(paths[i])) continue;
    if (sent > 0 && !wait_for_receiver(link, &mode)) return sent;
    const std::string name(file_name_part(paths[i]));
    const int number = sent + 1;
    report(options, name, file.size(), 0, number, false, false);
    bool ok = send_block_zero(link, mode, name, file.size());
    if (ok && !mode.stream) ok = wait_for_receiver(link, &mode);
    ok = ok && send_body(link, mode, file, 1024, options, name, number, bytes_out);
    report(options, name, file.size(), ok ? file.size() : 0, number, true, ok);
    if (!ok) return sent;
    ++sent;
  }
  if (wait_for_receiver(link, &mode)) {
    send_block_zero(link, mode, "", 0);
    link.flush();
  }
  return sent;
}

}  // namespace tarq
