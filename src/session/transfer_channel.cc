#include "session/transfer_channel.h"

#include <memory>

#include "core/config/config.h"
#include "core/platform/thread.h"
#include "session/input.h"
#include "session/output.h"
#include "session/telnet_parser.h"

namespace tarq {

namespace {

constexpr int kSettleMs = 300;

TransferOptions options_for(const Context& c, const ProgressFn& progress) {
  TransferOptions o;
  o.channel = c.channel;
  o.limits.max_file_bytes = int64_t{cfg().MaxUploadKB} * 1024;
  o.limits.reserve_bytes = int64_t{cfg().ReserveKB} * 1024;
  o.progress = progress;
  return o;
}

}  // namespace

RawInputScope::RawInputScope(Context& c) : c_(c) {
  c_.telnet.raw_input = 1;
  c_.telnet.last_was_cr = 0;
}

RawInputScope::~RawInputScope() {
  c_.telnet.raw_input = 0;
  c_.telnet.last_was_cr = 0;
}

void settle_after_transfer(Context& c) {
  flush_output(c);
  sleep_ms(kSettleMs);
  drain_input(c);
  c.output.current_color = -1;
}

ByteChannel session_channel(Context& c) {
  // Whether the last byte handed on was a CR, for the NUL that may follow.
  auto after_cr = std::make_shared<bool>(false);
  ByteChannel ch;
  ch.read = [&c, after_cr](uint8_t* buffer, size_t size, int timeout_ms) -> long {
    int b = wait_byte(c, timeout_ms);
    if (b == -2) return kChannelGone;
    if (b < 0) return 0;
    size_t n = 0;
    for (;;) {
      const bool padding = *after_cr && b == 0 && !c.telnet.peer_binary;
      *after_cr = b == '\r';
      if (!padding) buffer[n++] = static_cast<uint8_t>(b);
      if (n == size || input_ring_used(c) == 0) break;
      b = wait_byte(c, 0);
      if (b < 0) break;
    }
    return static_cast<long>(n);
  };
  ch.write = [&c](const uint8_t* bytes, size_t length) {
    put_bytes(c, bytes, length);
    return !c.hung_up.load();
  };
  ch.flush = [&c] {
    flush_output(c);
    return !c.hung_up.load();
  };
  ch.purge = [&c] { drain_input(c); };
  ch.cancelled = [&c] { return c.forced_logoff.load() != 0 || system_going_down(); };
  return ch;
}

int transfer_send(Context& c, char key, const std::vector<std::string>& paths, int64_t* bytes_out,
                  const ProgressFn& progress) {
  *bytes_out = 0;
  if (c.local != 0) return 0;
  int sent = 0;
  {
    RawInputScope raw(c);
    flush_output(c);
    ByteChannel channel = session_channel(c);
    sent = transfer_send(channel, key, paths, options_for(c, progress), bytes_out);
    settle_after_transfer(c);
  }
  return sent;
}

int transfer_receive(Context& c, char key, const std::string& folder, int max_files,
                     const std::string& default_name, std::vector<std::string>* names_out,
                     const ProgressFn& progress) {
  names_out->clear();
  if (c.local != 0) return -1;
  int result = -1;
  {
    RawInputScope raw(c);
    flush_output(c);
    ByteChannel channel = session_channel(c);
    result = transfer_receive(channel, key, folder, max_files, default_name, options_for(c, progress), names_out);
    settle_after_transfer(c);
  }
  return result;
}

}  // namespace tarq
