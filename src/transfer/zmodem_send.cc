// The Zmodem sender: ZRQINIT until the receiver's ZRINIT, then per file a
// ZFILE offer, streamed 1 KB subpackets from the position the receiver asks
// for (again from any ZRPOS), and ZEOF until the receiver is ready for the
// next; ZFIN and "OO" at the end.
#include <array>

#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "transfer/engines.h"
#include "transfer/file_io.h"
#include "transfer/zmodem_codec.h"

namespace tarq {

namespace {

constexpr int kZmodemStartTries = 15;
constexpr int kZmodemStartWaitMs = 3000;
constexpr int kFileTries = 10;
constexpr int kEofTries = 10;
constexpr int kDataStarts = 21;
constexpr int kFinTries = 5;
constexpr int kZmodemAnswerWaitMs = 10000;
constexpr int kBackChannelWaitMs = 200;
constexpr int kFinWaitMs = 5000;
constexpr int kStaleInitWaitMs = 5000;

// How one file ended.
enum class FileEnd { kSent, kSkipped, kAbandon };

struct Sender {
  ZLink& z;
  const TransferOptions& options;
  uint32_t window = 0;  // the receiver's buffer size; 0 streams without waits
  std::array<uint8_t, kZBlockSize> block{};
};

// What a header means while data flows: go on, start again at the position a
// ZRPOS gives, skip the file, or end the transfer.
enum class Reply { kGoOn, kRestart, kSkip, kEnd };
Reply data_phase_reply(int type, const ZHeader& h, int64_t* position) {
  switch (type) {
    case kZRPos:
      *position = h.position();
      return Reply::kRestart;
    case kZSkip:
      return Reply::kSkip;
    case kZAbort:
    case kZFin:
    case kZCancelled:
      return Reply::kEnd;
    default:
      return Reply::kGoOn;
  }
}

// True when the receiver has said something. The XON that ends its hex
// headers is flow-control noise, taken without a wait.
bool back_channel_waiting(Link& link) {
  while (link.waiting()) {
    const int b = link.peek(0);
    if ((b & 0x7D) != 0x11) return true;
    link.get(0);
  }
  return false;
}

// The data phase and end phase of one file, from `position`.
FileEnd send_body(Sender& s, SourceFile& file, const std::string& name, int number, int64_t position) {
  ZLink& z = s.z;
  // Starts that got no further than the one before count towards the
  // limit; a start past it shows the file moving on (a long file on a noisy
  // line asks again and again, each time further on).
  int starts = 0;
  int64_t last_start = -1;
  for (;;) {
    // A new data phase at `position`.
    if (position > last_start) starts = 0;
    last_start = position;
    if (++starts > kDataStarts) {
      z.link.send_cancel();
      return FileEnd::kAbandon;
    }
    if (position > file.size()) return FileEnd::kAbandon;  // a position the file does not have
    int64_t since_ack = 0;
    Reply reply = Reply::kGoOn;
    bool at_end = false;
    bool new_frame = true;  // a ZDATA header first; again after each ZCRCW
    while (reply == Reply::kGoOn && !at_end) {
      if (new_frame) {
        zsend_binary_header(z, zheader(kZData, static_cast<uint32_t>(position)));
        new_frame = false;
      }
      const long n = file.read(position, s.block.data(), s.block.size());
      if (n < 0) {
        z.link.send_cancel();
        return FileEnd::kAbandon;
      }
      at_end = static_cast<size_t>(n) < s.block.size();
      // A receiver with a buffer of its own gets a ZCRCW when it would fill,
      // and the sender waits for its ZACK.
      const bool wait_ack = !at_end && s.window > 0 && since_ack + n >= static_cast<int64_t>(s.window);
      zsend_data(z, s.block.data(), static_cast<size_t>(n), at_end ? kZCrcE : wait_ack ? kZCrcW : kZCrcG);
      position += n;
      since_ack += n;
      report(s.options, name, file.size(), position, number, false, false);
      if (z.link.gone()) return FileEnd::kAbandon;
      ZHeader h;
      if (wait_ack) {
        z.link.flush();
        const int r = zget_header(z, kZmodemAnswerWaitMs, &h);
        if (r == kZAck) {
          since_ack = 0;
          new_frame = true;
          continue;
        }
        reply = data_phase_reply(r, h, &position);
        // No answer: go back to where the receiver last confirmed.
        if (reply == Reply::kGoOn) {
          position -= since_ack;
          reply = Reply::kRestart;
        }
      } else if (back_channel_waiting(z.link)) {
        reply = data_phase_reply(zget_header(z, kBackChannelWaitMs, &h), h, &position);
      }
    }
    if (reply == Reply::kSkip) return FileEnd::kSkipped;
    if (reply == Reply::kEnd) return FileEnd::kAbandon;
    if (reply == Reply::kRestart) {
      // What is still unsent is stale: the receiver skips all up to the
      // next header, so less of it makes the new start reach it sooner.
      z.link.drop_output();
      continue;
    }

    // End phase: ZEOF until the receiver decides.
    z.link.flush();
    bool restart = false;
    for (int tries = 0; tries < kEofTries && !restart; ++tries) {
      zsend_binary_header(z, zheader(kZEof, static_cast<uint32_t>(position)));
      z.link.flush();
      for (;;) {
        ZHeader h;
        const int r = zget_header(z, kZmodemAnswerWaitMs, &h);
        if (r == kZRInit) return FileEnd::kSent;
        if (r == kZSkip || r == kZFErr) return FileEnd::kSkipped;
        if (r == kZAbort || r == kZCancelled) return FileEnd::kAbandon;
        if (r == kZRPos) {
          position = h.position();
          restart = true;
        }
        // A late ZACK of a window changes nothing; anything else: ZEOF again.
        if (r != kZAck) break;
      }
    }
    // Ten ZEOFs without a decision: a new data phase where we stand.
  }
}

// Offers one file with ZFILE until the receiver asks for data, skips it, or
// ends the transfer.
FileEnd send_file(Sender& s, const std::string& path, int number, int64_t* bytes_out) {
  ZLink& z = s.z;
  SourceFile file;
  if (!file.open(path)) return FileEnd::kSkipped;
  const std::string name(file_name_part(path));
  const int64_t size = file.size();
  std::string info = name;
  info += '\0';
  info += format("%lld %llo 100644 0 1 %lld", static_cast<long long>(size),
                 static_cast<unsigned long long>(now_seconds()), static_cast<long long>(size));
  info += '\0';
  report(s.options, name, size, 0, number, false, false);
  for (int tries = 0; tries < kFileTries; ++tries) {
    zsend_binary_header(z, zheader(kZFile));
    zsend_data(z, reinterpret_cast<const uint8_t*>(info.data()), info.size(), kZCrcW);
    z.link.flush();
    int wait = kZmodemAnswerWaitMs;
    for (;;) {
      ZHeader h;
      const int r = zget_header(z, wait, &h);
      // A ZRINIT is mostly one the receiver sent before the offer reached it
      // (its answer to our ZRQINIT): the answer to the offer follows. An
      // offer sent again at once would arrive in the middle of the data.
      if (r == kZRInit && wait != kStaleInitWaitMs) {
        wait = kStaleInitWaitMs;
        continue;
      }
      if (r == kZRPos) {
        const FileEnd end = send_body(s, file, name, number, h.position());
        if (end == FileEnd::kSent) *bytes_out += size;
        report(s.options, name, size, end == FileEnd::kSent ? size : 0, number, true, end == FileEnd::kSent);
        return end;
      }
      if (r == kZSkip) {
        report(s.options, name, size, 0, number, true, false);
        return FileEnd::kSkipped;
      }
      if (r == kZAbort || r == kZFin || r == kZCancelled) return FileEnd::kAbandon;
      if (r == kZRInit || r == kZTimedOut) break;  // offer again
    }
  }
  z.link.send_cancel();
  return FileEnd::kAbandon;
}

}  // namespace

int zmodem_send(Link& link, const std::vector<std::string>& paths, const TransferOptions& options,
                int64_t* bytes_out) {
  ZLink z(link);
  link.put("rz\r");
  zsend_hex_header(z, zheader(kZRqInit));
  ZHeader h;
  bool ready = false;
  for (int tries = 0; tries < kZmodemStartTries && !ready; ++tries) {
    const int r = zget_header(z, kZmodemStartWaitMs, &h);
    if (r == kZRInit) ready = true;
    else if (r == kZNak || r == kZBad || r == kZTimedOut) zsend_hex_header(z, zheader(kZRqInit));
    else if (r == kZChallenge) zsend_hex_header(z, zheader(kZAck, h.position()));
    else if (r == kZCancelled) return 0;
  }
  if (!ready) {
    link.send_cancel();
    return 0;
  }
  const uint8_t caps = h.p[kZF0];
  z.send_crc32 = (caps & kCanFc32) != 0;
  if (caps & kEscCtl) z.escapes = &kEscapeControls;
  Sender s{z, options};
  s.window = h.p[kZP0] | uint32_t{h.p[kZP1]} << 8;

  int sent = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    const FileEnd end = send_file(s, paths[i], static_cast<int>(i) + 1, bytes_out);
    if (end == FileEnd::kSent) ++sent;
    if (end == FileEnd::kAbandon || link.gone()) return sent;
  }
  for (int tries = 0; tries < kFinTries; ++tries) {
    zsend_hex_header(z, zheader(kZFin));
    const int r = zget_header(z, kFinWaitMs, &h);
    if (r == kZFin || r == kZCancelled) break;
  }
  link.put("OO");
  link.flush();
  return sent;
}

}  // namespace tarq
