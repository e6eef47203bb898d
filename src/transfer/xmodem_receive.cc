// The Xmodem and Ymodem receivers. The start request ("C", falling back to
// NAK and checksums; "G" for streaming) is repeated until a block comes.
// Ymodem names each file in block 0 and ends the batch with an empty one;
// Xmodem receives one file under the name the caller gave.
#include <algorithm>
#include <string>

#include "core/platform/log.h"
#include "transfer/engines.h"
#include "transfer/file_io.h"
#include "transfer/protocol_codes.h"
#include "transfer/xmodem_block.h"

namespace tarq {

namespace {

constexpr int kXmodemStartTries = 20;
constexpr int kCrcTries = 8;
constexpr int kXmodemStartWaitMs = 3000;
constexpr int kBlockWaitMs = 10000;
constexpr int kXmodemErrorLimit = 10;

struct XmodemReceiver {
  Link& link;
  bool ymodem = false;
  bool stream = false;
  bool crc = true;
  const char* protocol = "Xmodem";
  const TransferOptions& options;
};

// Asks for the first block of a file (or block 0) until one comes.
int request_block(XmodemReceiver& r, XBlock* block) {
  for (int tries = 0; tries < kXmodemStartTries; ++tries) {
    if (r.stream) {
      r.link.put(kStreamRequest);
    } else if (tries < kCrcTries) {
      r.link.put(kCrcRequest);
      r.crc = true;
    } else {
      r.link.put(kNak);
      r.crc = false;
    }
    r.link.flush();
    const int got = xread_block(r.link, r.crc, kXmodemStartWaitMs, block);
    if (got == kXBlock || got == kXEot || got == kXCancelled) return got;
  }
  return kXTimedOut;
}

void acknowledge(XmodemReceiver& r) {
  r.link.put(kAck);
  r.link.flush();
}

// Logs why a file cannot be stored.
void log_refusal(XmodemReceiver& r, StoreResult s, const std::string& name) {
  const char* fmt = "%s: skipping %s";
  if (s == StoreResult::kTooLarge) fmt = "%s: %s is larger than the upload limit";
  if (s == StoreResult::kNoRoom) fmt = "%s: no room for %s";
  if (s == StoreResult::kCannotCreate) fmt = "%s: cannot create %s";
  if (s == StoreResult::kWriteFailed) fmt = "%s: cannot write %s";
  log_line(r.options.channel, fmt, r.protocol, name.c_str());
}

// Receives the blocks of one file, the first of which is in *block (or
// `got` says EOT). With `file` not open the data is taken and dropped (a
// name that exists). True when the file arrived whole up to its EOT.
bool receive_body(XmodemReceiver& r, int got, XBlock* block, ReceivedFile& file, int64_t size, int number,
                  int64_t* written) {
  int expected = 1;
  int errors = 0;
  const std::string name = file.name();
  for (;;) {
    if (got == kXEot) {
      acknowledge(r);
      return true;
    }
    if (got == kXCancelled) return false;
    if (got == kXBlock) {
      if (block->number == (expected & 0xFF)) {
        size_t n = block->length;
        if (size >= 0) n = static_cast<size_t>(std::clamp<int64_t>(size - *written, 0, static_cast<int64_t>(n)));
        if (file.is_open() && n > 0) {
          const StoreResult s = file.write(block->data.data(), n);
          if (s != StoreResult::kOk) {
            log_refusal(r, s, name);
            r.link.send_cancel();
            return false;
          }
        }
        *written += static_cast<int64_t>(n);
        ++expected;
        errors = 0;
        if (!r.stream) acknowledge(r);
        report(r.options, name, size, *written, number, false, false);
      } else if (block->number == ((expected - 1) & 0xFF)) {
        if (!r.stream) acknowledge(r);  // a repeat of the block before: we have it
      } else {
        r.link.send_cancel();  // out of step: blocks were lost
        return false;
      }
    } else {
      if (r.stream || ++errors > kXmodemErrorLimit) {
        r.link.send_cancel();
        return false;
      }
      r.link.purge();
      r.link.put(kNak);
      r.link.flush();
    }
    got = xread_block(r.link, r.crc, kBlockWaitMs, block);
  }
}

// Size from block 0: the decimal number after the name's NUL; -1 when absent.
int64_t block_zero_size(const XBlock& block, size_t name_end) {
  size_t k = name_end + 1;
  while (k < block.length && block.data[k] == ' ') ++k;
  if (k >= block.length || block.data[k] < '0' || block.data[k] > '9') return -1;
  int64_t v = 0;
  while (k < block.length && block.data[k] >= '0' && block.data[k] <= '9' && v < (int64_t{1} << 50))
    v = v * 10 + (block.data[k++] - '0');
  return v;
}

int receive_xmodem(XmodemReceiver& r, const std::string& folder, const std::string& default_name,
                   std::vector<std::string>* names_out) {
  const std::string name = default_name.empty() ? std::string("UPLOAD.DAT") : received_file_name(default_name);
  ReceivedFile file;
  const StoreResult s = file.create(folder, name, -1, r.options.limits);
  if (s != StoreResult::kOk) {
    // Refused before the first request: the sender is told at once.
    log_refusal(r, s, name);
    r.link.send_cancel();
    return -1;
  }
  XBlock block;
  const int got = request_block(r, &block);
  if (got != kXBlock && got != kXEot) return -1;
  report(r.options, name, -1, 0, 1, false, false);
  int64_t written = 0;
  // Xmodem sends no size: fill at the end of the last block is cut off.
  const bool ok = receive_body(r, got, &block, file, -1, 1, &written) && file.keep(true);
  report(r.options, name, -1, ok ? file.length() : written, 1, true, ok);
  if (!ok) return -1;
  names_out->push_back(name);
  return 0;
}

int receive_ymodem(XmodemReceiver& r, const std::string& folder, int max_files, std::vector<std::string>* names_out) {
  int files = 0;
  const auto result = [&] { return files > 0 ? 0 : -1; };
  for (;;) {
    XBlock block;
    int got = request_block(r, &block);
    if (got == kXEot) {
      acknowledge(r);
      return result();
    }
    if (got != kXBlock) return result();
    if (block.number != 0) {
      r.link.send_cancel();
      return -1;
    }
    const size_t name_end = static_cast<size_t>(
        std::find(block.data.begin(), block.data.begin() + static_cast<long>(block.length), 0) - block.data.begin());
    if (name_end == 0) {
      acknowledge(r);  // the empty block 0: the batch is complete
      return result();
    }
    const std::string offered(reinterpret_cast<const char*>(block.data.data()), name_end);
    const std::string name = received_file_name(offered);
    const int64_t size = block_zero_size(block, name_end);
    ReceivedFile file;
    StoreResult s = StoreResult::kExists;
    if (files < max_files) s = file.create(folder, name, size, r.options.limits);
    if (s == StoreResult::kExists && files >= max_files) {
      // More files than this batch may take: the sender is told to stop.
      log_refusal(r, s, name);
      r.link.send_cancel();
      return result();
    }
    if (s != StoreResult::kOk && s != StoreResult::kExists) {
      log_refusal(r, s, name);
      r.link.send_cancel();
      return result();
    }
    // A name that exists is received and dropped: Ymodem cannot skip a file.
    if (s == StoreResult::kExists) log_refusal(r, s, name);
    if (!r.stream) r.link.put(kAck);
    r.link.put(r.stream ? kStreamRequest : kCrcRequest);
    r.link.flush();
    got = xread_block(r.link, r.crc, kBlockWaitMs, &block);
    const int number = files + 1;
    report(r.options, name, size, 0, number, false, false);
    int64_t written = 0;
    if (!receive_body(r, got, &block, file, size, number, &written)) {
      report(r.options, name, size, written, number, true, false);
      return -1;
    }
    if (!file.is_open()) continue;  // dropped
    // Fewer bytes than block 0 announced: the file did not arrive whole.
    if (size >= 0 && written < size) {
      log_line(r.options.channel, "%s: %s size mismatch", r.protocol, name.c_str());
      file.discard();
      report(r.options, name, size, written, number, true, false);
      continue;
    }
    if (!file.keep()) {
      log_refusal(r, StoreResult::kWriteFailed, name);
      report(r.options, name, size, written, number, true, false);
      continue;
    }
    report(r.options, name, size, written, number, true, true);
    names_out->push_back(name);
    ++files;
  }
}

}  // namespace

int xmodem_receive(Link& link, char key, const std::string& folder, int max_files,
                   const std::string& default_name, const TransferOptions& options,
                   std::vector<std::string>* names_out) {
  XmodemReceiver r{link, key == 'Y' || key == 'G', key == 'G', true, key == 'Y' || key == 'G' ? "Ymodem" : "Xmodem",
             options};
  if (!r.ymodem) return receive_xmodem(r, folder, default_name, names_out);
  return receive_ymodem(r, folder, max_files, names_out);
}

}  // namespace tarq
