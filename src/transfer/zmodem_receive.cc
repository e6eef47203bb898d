// The Zmodem receiver: ZRINIT, then whatever the sender's headers ask for:
// a ZFILE offer is taken (or skipped), ZDATA subpackets are written from the
// agreed position, ZEOF closes the file, ZFIN ends. Position errors are
// answered with ZRPOS; a file that does not arrive whole is removed.
#include <array>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "transfer/engines.h"
#include "transfer/file_io.h"
#include "transfer/zmodem_codec.h"

namespace tarq {

namespace {

constexpr int kHeaderWaitMs = 5000;
constexpr int64_t kIdleLimitMs = 60000;
constexpr int kZmodemErrorLimit = 30;
constexpr int kFinByteMs = 1000;

struct ZmodemReceiver {
  ZmodemReceiver(ZLink& zl, const std::string& f, const TransferOptions& o, std::vector<std::string>* n)
      : z(zl), folder(f), options(o), names(n) {}
  ZLink& z;
  const std::string& folder;
  const TransferOptions& options;
  std::vector<std::string>* names;
  ReceivedFile file;
  int64_t announced = -1;
  int64_t received = 0;
  int files = 0;
  int errors = 0;
  // After this side asked for a position (ZRPOS), the bytes still in flight
  // are stale: the next header scan skips them.
  bool skip_stale = false;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kZBufferSize);
};

void send_rinit(ZmodemReceiver& r) {
  zsend_hex_header(r.z, zheader_flags(kZRInit, kCanFdx | kCanOvIO | kCanFc32));
}

void send_hex(ZmodemReceiver& r, int type, int64_t position = 0) {
  zsend_hex_header(r.z, zheader(type, static_cast<uint32_t>(position)));
}

// Asks the sender to go on from what arrived, and skips what it already sent.
void ask_position(ZmodemReceiver& r) {
  send_hex(r, kZRPos, r.received);
  r.skip_stale = true;
}

void report_file(ZmodemReceiver& r, bool finished, bool ok) {
  report(r.options, r.file.name(), r.announced, r.received, r.files + 1, finished, ok);
}

// The offer in a ZFILE subpacket: the name, NUL, then the size in decimal
// (absent: not known) and fields this side does not use.
void parse_offer(const uint8_t* data, size_t length, std::string* name, int64_t* size) {
  size_t i = 0;
  while (i < length && data[i] != 0) ++i;
  name->assign(reinterpret_cast<const char*>(data), i);
  *size = -1;
  size_t k = i + 1;
  while (k < length && data[k] == ' ') ++k;
  if (k < length && data[k] >= '0' && data[k] <= '9') {
    int64_t v = 0;
    while (k < length && data[k] >= '0' && data[k] <= '9' && v < (int64_t{1} << 50)) v = v * 10 + (data[k++] - '0');
    *size = v;
  }
}

// False when the sender cancelled.
bool on_file(ZmodemReceiver& r, int max_files) {
  size_t n = 0;
  const int end = zread_data(r.z, r.buffer.data(), kZFileInfoSize, &n);
  if (end == kZCancelled) return false;
  if (end < 0) {
    send_hex(r, kZNak);
    return true;
  }
  std::string offered;
  int64_t size = -1;
  parse_offer(r.buffer.data(), n, &offered, &size);
  const std::string local = received_file_name(offered);
  if (r.file.is_open()) {
    // The same offer again (our ZRPOS went astray): ask again.
    if (local == r.file.name() && r.received == 0) {
      ask_position(r);
      return true;
    }
    r.file.discard();  // a new offer before the last file ended
    report_file(r, true, false);
  }
  StoreResult s = StoreResult::kExists;
  if (r.files < max_files) s = r.file.create(r.folder, local, size, r.options.limits);
  switch (s) {
    case StoreResult::kOk:
      r.announced = size;
      r.received = 0;
      report_file(r, false, false);
      send_hex(r, kZRPos, 0);
      return true;
    case StoreResult::kTooLarge:
      log_line(r.options.channel, "Zmodem: %s is larger than the upload limit", local.c_str());
      break;
    case StoreResult::kNoRoom:
      log_line(r.options.channel, "Zmodem: no room for %s", local.c_str());
      break;
    case StoreResult::kCannotCreate:
      log_line(r.options.channel, "Zmodem: cannot create %s", local.c_str());
      break;
    default:
      log_line(r.options.channel, "Zmodem: skipping %s", local.c_str());
      break;
  }
  send_hex(r, kZSkip);
  return true;
}

// Subpackets after a ZDATA header. False when the transfer must end (cancel,
// error limit, a file that cannot be written).
bool on_data(ZmodemReceiver& r, const ZHeader& h) {
  // Data for no file is left over from one that already ended (a sender
  // that answered a repeated ZRPOS twice): skipped, not answered. A ZSKIP
  // here would reach the sender while it offers the next file and skip that.
  if (!r.file.is_open()) {
    r.skip_stale = true;
    return true;
  }
  if (h.position() != static_cast<uint32_t>(r.received)) {
    ask_position(r);
    return true;
  }
  for (;;) {
    size_t n = 0;
    const int end = zread_data(r.z, r.buffer.data(), r.buffer.size(), &n);
    if (end == kZCancelled) return false;
    if (end < 0) {
      if (++r.errors > kZmodemErrorLimit) {
        r.z.link.send_cancel();
        return false;
      }
      ask_position(r);
      return true;
    }
    const StoreResult s = r.file.write(r.buffer.data(), n);
    if (s != StoreResult::kOk) {
      const char* why = s == StoreResult::kTooLarge ? "Zmodem: %s is larger than the upload limit"
                        : s == StoreResult::kNoRoom ? "Zmodem: no room for %s"
                                                     : "Zmodem: cannot write %s";
      log_line(r.options.channel, why, r.file.name().c_str());
      r.z.link.send_cancel();
      return false;
    }
    r.received += static_cast<int64_t>(n);
    r.errors = 0;
    report_file(r, false, false);
    if (end == kZCrcQ || end == kZCrcW) send_hex(r, kZAck, r.received);
    if (end == kZCrcW || end == kZCrcE) return true;
  }
}

void on_eof(ZmodemReceiver& r, const ZHeader& h) {
  if (r.file.is_open()) {
    // An early ZEOF (data still on its way) is not an end.
    if (h.position() != static_cast<uint32_t>(r.received)) return;
    if (r.announced >= 0 && r.announced != r.received)
      log_line(r.options.channel, "Zmodem: %s size mismatch", r.file.name().c_str());
    // A file shorter than offered did not arrive whole.
    const bool whole = r.announced < 0 || r.received >= r.announced;
    const std::string name = r.file.name();
    if (whole && r.file.keep()) {
      report_file(r, true, true);
      r.names->push_back(name);
      ++r.files;
    } else {
      if (whole) log_line(r.options.channel, "Zmodem: cannot write %s", name.c_str());
      r.file.discard();
      report_file(r, true, false);
    }
  }
  send_rinit(r);
}

}  // namespace

int zmodem_receive(Link& link, const std::string& folder, int max_files, const TransferOptions& options,
                   std::vector<std::string>* names_out) {
  ZLink z(link);
  ZmodemReceiver r(z, folder, options, names_out);
  int64_t activity = monotonic_ms();
  send_rinit(r);
  for (;;) {
    ZHeader h;
    const bool skip = r.skip_stale;
    r.skip_stale = false;
    const int type = zget_header(z, kHeaderWaitMs, &h, skip);
    if (type == kZTimedOut) {
      if (monotonic_ms() - activity > kIdleLimitMs) {
        link.send_cancel();
        break;
      }
      if (r.file.is_open()) {
        ask_position(r);
      } else {
        send_rinit(r);
      }
      continue;
    }
    activity = monotonic_ms();
    switch (type) {
      case kZRqInit:
        send_rinit(r);
        break;
      case kZSInit: {
        size_t n = 0;
        const int end = zread_data(z, r.buffer.data(), r.buffer.size(), &n);
        if (end == kZCancelled) return r.files > 0 ? 0 : -1;
        send_hex(r, end < 0 ? kZNak : kZAck, r.received);
        break;
      }
      case kZFile:
        if (!on_file(r, max_files)) return r.files > 0 ? 0 : -1;
        break;
      case kZData:
        // A cancel or the error limit in the middle of a file ends it all.
        if (!on_data(r, h)) {
          r.file.discard();
          return -1;
        }
        break;
      case kZEof:
        on_eof(r, h);
        break;
      case kZFin: {
        send_hex(r, kZFin);
        if (link.get(kFinByteMs) == 'O') link.get(kFinByteMs);
        r.file.discard();
        // Nothing received is nothing received, however politely it ended.
        return r.files > 0 ? 0 : -1;
      }
      case kZAbort:
      case kZFErr:
        r.file.discard();
        send_hex(r, kZFin);
        return r.files > 0 ? 0 : -1;
      case kZBad:
        if (++r.errors > kZmodemErrorLimit) {
          link.send_cancel();
          r.file.discard();
          return r.files > 0 ? 0 : -1;
        }
        if (r.file.is_open()) ask_position(r);
        break;
      case kZCancelled:
        r.file.discard();
        return r.files > 0 ? 0 : -1;
      default:
        break;
    }
    if (link.gone()) break;
  }
  r.file.discard();
  return r.files > 0 ? 0 : -1;
}

}  // namespace tarq
