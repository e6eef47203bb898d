#include "doors/door_relay.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/platform/clock.h"
#include "core/platform/wakeup.h"
#include "core/util/control_keys.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/telnet_parser.h"
#include "session/transfer_channel.h"

namespace tarq {

namespace {

constexpr size_t kRelayReadChunk = 16384;
constexpr size_t kDoorLineMax = 509;
// Keys held for a program that does not read them; beyond this the caller's
// bytes stay in the socket.
constexpr size_t kPendingMaxLines = 4096;
constexpr size_t kPendingMaxBinary = 65536;
// A program that ended while something it started holds its output open.
constexpr int64_t kAfterEndQuietMs = 300;
// Without a pidfd (old kernels) or at the console, a look this often.
constexpr int kFallbackTickMs = 100;


// Output of the program as the caller gets it.
struct OutputFold {
  RelayStyle style = RelayStyle::kLines;
  bool last_cr = false;
  std::string out;

  void send(Context& c, const char* bytes, size_t n) {
    if (style == RelayStyle::kBinary) {
      put_binary(c, bytes, n);
    } else {
      out.clear();
      for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n' && !last_cr) out += '\r';
        out += bytes[i];
        last_cr = bytes[i] == '\r';
      }
      put_bytes(c, out);
    }
    flush_output(c);
  }
};

// Keys waiting in the session, edited into lines; whole lines go to
// `pending`. True when a key was taken.
bool take_keys_as_lines(Context& c, std::string& line, std::string& pending) {
  bool took = false;
  while (pending.size() < kPendingMaxLines && peek_key(c) >= 0) {
    const int key = get_key(c, 0);
    if (key < 0) break;
    took = true;
    if (key == kBackspace || key == kDel) {
      if (!line.empty()) {
        line.pop_back();
        put_bytes(c, "\b \b");
      }
    } else if (key == '\r') {
      pending += line;
      pending += "\r\n";
      line.clear();
      put_bytes(c, "\r\n");
    } else if (key <= 255 && line.size() < kDoorLineMax) {
      const char ch = static_cast<char>(key);
      line += ch;
      put_bytes(c, std::string_view(&ch, 1));
    }
  }
  if (took) flush_output(c);
  return took;
}

// Bytes waiting in the session go to `pending` as they are (the transfer
// channel drops only the NUL a non-binary telnet peer puts after a CR).
bool take_bytes(Context& c, ByteChannel& channel, std::string& pending) {
  if (poll_input(c, 0) == -2) return false;  // moves what the socket holds into the ring
  bool took = false;
  uint8_t buffer[4096];
  while (pending.size() < kPendingMaxBinary && input_ring_used(c) > 0) {
    const long n = channel.read(buffer, std::min(sizeof buffer, kPendingMaxBinary - pending.size()), 0);
    if (n <= 0) break;
    pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    took = true;
  }
  return took;
}

}  // namespace

bool relay_must_end(const Context& c) {
  return c.hung_up || c.forced_logoff || c.chat_requested || system_going_down();
}

void relay_door(Context& c, ChildProcess& child, RelayStyle style) {
  std::unique_ptr<RawInputScope> raw;
  if (style == RelayStyle::kBinary) raw = std::make_unique<RawInputScope>(c);
  ByteChannel channel = session_channel(c);
  flush_output(c);
  const size_t pending_max = style == RelayStyle::kBinary ? kPendingMaxBinary : kPendingMaxLines;
  OutputFold fold;
  fold.style = style;
  std::string line, pending;
  char buffer[kRelayReadChunk];
  bool out_open = true, in_open = true;
  int64_t last_output_ms = monotonic_ms();

  for (;;) {
    if (relay_must_end(c)) {
      process_kill(child);
      break;
    }
    bool moved = false;
    if (out_open) {
      const long n = process_read(child, buffer, sizeof buffer);
      if (n > 0) {
        fold.send(c, buffer, static_cast<size_t>(n));
        last_output_ms = monotonic_ms();
        moved = true;
      } else if (n < 0) {
        out_open = false;
      }
    }
    if (!pending.empty() && in_open) {
      const long w = process_write(child, pending.data(), pending.size());
      if (w > 0) {
        pending.erase(0, static_cast<size_t>(w));
        moved = true;
      } else if (w < 0) {
        in_open = false;  // the program closed its input: keys go nowhere
      }
    }
    if (!in_open) pending.clear();
    if (pending.size() < pending_max) {
      moved |= style == RelayStyle::kLines ? take_keys_as_lines(c, line, pending) : take_bytes(c, channel, pending);
    }
    if (c.hung_up) {
      process_kill(child);
      break;
    }
    const bool running = process_running(child) != 0;
    if (!out_open && !running) break;
    const int64_t quiet = monotonic_ms() - last_output_ms;
    if (!running && quiet >= kAfterEndQuietMs) {
      long n;
      while ((n = process_read(child, buffer, sizeof buffer)) > 0) fold.send(c, buffer, static_cast<size_t>(n));
      break;
    }
    if (moved) continue;

    int timeout = running ? -1 : static_cast<int>(kAfterEndQuietMs - quiet);
    if ((running && child.pid_fd < 0) || c.local != 0) {
      timeout = timeout < 0 ? kFallbackTickMs : std::min(timeout, kFallbackTickMs);
    }
    const bool room = pending.size() < pending_max;
    const int socket = c.local == 0 ? c.socket : -1;
    const int ready = wait_ready_or_woken(
        c,
        {{out_open ? child.stdout_fd : -1, kWaitRead},
         {running ? child.pid_fd : -1, kWaitRead},
         {socket, room ? kWaitRead : kWaitPeerClosed},
         {!pending.empty() && in_open ? child.stdin_fd : -1, kWaitWrite}},
        timeout);
    if (ready < 0 || (!room && (ready & 4))) {
      // The caller's side is gone (a wait error, or the peer closed while
      // keys still wait in the socket for a program that reads nothing).
      c.hung_up = 1;
    }
  }
  if (raw) settle_after_transfer(c);
}

void wait_socket_door(Context& c, ChildProcess& child) {
  while (process_running(child)) {
    if (relay_must_end(c)) {
      process_kill(child);
      return;
    }
    const int socket = c.local == 0 ? c.socket : -1;
    const int ready = wait_ready_or_woken(c, {{child.pid_fd, kWaitRead}, {socket, kWaitPeerClosed}},
                                          child.pid_fd < 0 ? kFallbackTickMs : -1);
    if (ready < 0 || (ready & 2)) {
      // The caller hung up: the door goes with the connection.
      c.hung_up = 1;
      process_kill(child);
      return;
    }
  }
}

}  // namespace tarq
