#include "session/input.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "core/platform/wakeup.h"
#include "core/util/control_keys.h"
#include "core/util/dates.h"
#include "session/chat_mode.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/show_string.h"
#include "session/telnet_out.h"
#include "session/telnet_parser.h"
#include "session/time_limits.h"

namespace tarq {

namespace {

constexpr int kRingSize = static_cast<int>(kInputRingSize);
constexpr size_t kSocketReadChunk = 1024;
constexpr int kEscapeMs = 120;
constexpr int kDrainQuietMs = 100;
// The console read cannot wait on the wake-up descriptor; a local session
// looks at its signals (shutdown) at least this often.
constexpr int kLocalSliceMs = 1000;

// Keys sent as ESC [ letter (or ESC O letter). The local console's keys go
// into the ring as the first sequence listed for them.
struct LetterKey {
  char letter;
  int key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kKeyUp},   {'B', kKeyDown},   {'D', kKeyLeft},     {'C', kKeyRight},
    {'H', kKeyHome}, {'F', kKeyEnd},    {'K', kKeyEnd},      {'P', kKeyF1},
    {'Q', kKeyF1 + 1}, {'R', kKeyF1 + 2}, {'S', kKeyF1 + 3},
};

// Keys sent as ESC [ number ~.
struct NumberKey {
  int number;
  int key;
};
constexpr NumberKey kNumberKeys[] = {
    {2, kKeyInsert}, {3, kKeyDelete}, {5, kKeyPageUp}, {6, kKeyPageDown},
    {1, kKeyHome},   {7, kKeyHome},   {4, kKeyEnd},    {8, kKeyEnd},
};

// Sentinel of decode_escape: the sequence means nothing, keep waiting.
constexpr int kIgnored = -100;

// What wait_input saw.
enum WaitResult { kHungUp = -2, kTimedOut = 0, kData = 1, kWoke = 2 };

int ring_take(Context& c) {
  if (c.input.head == c.input.tail) return -1;
  int b = c.input.ring[c.input.tail];
  c.input.tail = (c.input.tail + 1) % kRingSize;
  return b;
}

// Puts back the byte just taken.
void ring_untake(Context& c, int b) {
  c.input.tail = (c.input.tail - 1 + kRingSize) % kRingSize;
  c.input.ring[c.input.tail] = static_cast<uint8_t>(b);
}

bool ring_empty(const Context& c) { return c.input.head == c.input.tail; }

void ring_put(Context& c, std::string_view bytes) {
  for (char ch : bytes) {
    int next = (c.input.head + 1) % kRingSize;
    if (next == c.input.tail) return;
    c.input.ring[c.input.head] = static_cast<uint8_t>(ch);
    c.input.head = next;
  }
}

// A console key in the form a terminal would have sent it.
void put_console_key(Context& c, int key) {
  if (key > 0 && key < 256) {
    char b = static_cast<char>(key);
    ring_put(c, std::string_view(&b, 1));
    return;
  }
  for (const LetterKey& k : kLetterKeys) {
    if (k.key == key && key < kKeyF1) {
      const char seq[] = {char(kEsc), '[', k.letter};
      ring_put(c, std::string_view(seq, 3));
      return;
    }
  }
  for (const NumberKey& k : kNumberKeys) {
    if (k.key == key) {
      const char seq[] = {char(kEsc), '[', char('0' + k.number), '~'};
      ring_put(c, std::string_view(seq, 4));
      return;
    }
  }
  // F1-F10 of the console are not passed on.
}

int wait_local(Context& c, int timeout_ms) {
  if (input_ring_free(c) < 4) return kData;
  int slice = timeout_ms < 0 ? kLocalSliceMs : std::min(timeout_ms, kLocalSliceMs);
  int key = console_read_key(slice);
  // A new window size, like a telnet size report, wakes a full-screen display.
  const bool resized = console_take_resize();
  if (resized) console_size(&c.terminal.width, &c.terminal.height);
  if (key == kKeyTimeout) {
    if (console_lost()) {
      // The terminal is gone (its window closed): the local call ends.
      c.hung_up = 1;
      return kHungUp;
    }
    return resized ? kWoke : kTimedOut;
  }
  put_console_key(c, key);
  // Whatever else is already decoded goes in too.
  while (input_ring_free(c) >= 4 && (key = console_read_key(0)) != kKeyTimeout) put_console_key(c, key);
  return kData;
}

// Waits for input (and, with watch_wake, the wake-up descriptor) and moves
// what arrived through the telnet parser into the ring.
int wait_input(Context& c, int timeout_ms, bool watch_wake) {
  if (c.hung_up) return kHungUp;
  if (c.local != 0) return wait_local(c, timeout_ms);
  if (c.socket < 0) {
    c.hung_up = 1;
    return kHungUp;
  }
  // A size the transport reported since the last wait; like a telnet size
  // report it wakes a full-screen display, which compares the sizes.
  if (take_pending_window(c) && watch_wake) return kWoke;
  // A UTF-8 caller's unfinished character may end as one '?' more than the
  // bytes read, so one place stays free for it.
  const size_t free = input_ring_free(c);
  const size_t room = c.terminal.charset == kCharsetUtf8 && free > 0 ? free - 1 : free;
  // A full ring is not read: the client's bytes wait in the socket.
  const int fds[2] = {room > 0 ? c.socket : -1, watch_wake ? c.wake.fd() : -1};
  if (fds[0] < 0 && fds[1] < 0) return ring_empty(c) ? kTimedOut : kData;
  int mask = wait_readable(fds, 2, fds[0] < 0 ? 0 : timeout_ms);
  if (mask < 0) {
    c.hung_up = 1;
    return kHungUp;
  }
  if (mask & 1) {
    uint8_t buf[kSocketReadChunk];
    long n = socket_receive(c.socket, buf, std::min(room, sizeof buf));
    if (n <= 0) {
      c.hung_up = 1;
      return kHungUp;
    }
    std::string replies;
    telnet_parse(c, buf, static_cast<size_t>(n), replies);
    if (!replies.empty()) telnet_send_raw(c, replies);
    return kData;
  }
  if (mask & 2) {
    // The flag stays for the caller's clear(); the descriptor must not stay
    // readable, or the next wait would return at once.
    c.wake.drain();
    return kWoke;
  }
  return ring_empty(c) ? kTimedOut : kData;
}

int clamp_wait(int64_t until, int64_t now) {
  if (until < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(until - now, 0, std::numeric_limits<int>::max()));
}

// Ends the session from inside a key wait.
[[noreturn]] void end_session(Context& c, HangUpReason reason) {
  c.hung_up = 1;
  hang_up(c, reason);
}

// The bell at half the inactivity time is rung once per idle spell; the spell
// is known by when it began. One slot per thread is enough: a session's waits
// all run on its own thread.
struct BellMark {
  const Context* context = nullptr;
  int64_t idle_since = -1;
};
thread_local BellMark t_bell;

// The inactivity rule. Returns the next moment it needs a look (-1 none);
// ends the session when the time-out passed.
int64_t check_inactivity(Context& c, int64_t now) {
  const int timeout = cfg().InactivityTimeout;
  if (timeout <= 0 || c.local != 0 || c.in_chat || is_sysop(c.user)) return -1;
  const int64_t idle = now - c.times.last_input_ms;
  const int64_t limit = int64_t{timeout} * 1000;
  if (idle >= limit) {
    put_text(c, "\n\0036Inactivity timeout.\0030\n");
    flush_output(c);
    log_line(c.channel, "Inactivity timeout");
    end_session(c, HangUpReason::kInactivity);
  }
  const int64_t half = int64_t{timeout / 2} * 1000;
  if (half > 0) {
    const bool rung = t_bell.context == &c && t_bell.idle_since == c.times.last_input_ms;
    if (idle < half) return c.times.last_input_ms + half;
    if (!rung && idle < half + 1000) {
      bell(c);
      flush_output(c);
      t_bell = {&c, c.times.last_input_ms};
    }
  }
  return c.times.last_input_ms + limit;
}

void note_input(Context& c) {
  c.times.last_input_time = now_seconds();
  c.times.last_input_ms = monotonic_ms();
}

int next_stuffed(Context& c) {
  int b = static_cast<uint8_t>(c.input.stuffed[static_cast<size_t>(c.input.stuffed_pos++)]);
  if (static_cast<size_t>(c.input.stuffed_pos) >= c.input.stuffed.size()) {
    c.input.stuffed.clear();
    c.input.stuffed_pos = 0;
  }
  return b;
}

// Reads a decimal number whose first digit is `b`; returns the byte after it
// (negative when none came in time).
int read_number(Context& c, int b, int* number) {
  int n = 0;
  while (b >= '0' && b <= '9') {
    if (n < 100000) n = n * 10 + (b - '0');
    b = next_byte(c);
  }
  *number = n;
  return b;
}

// The bytes after an ESC the caller sent.
int decode_escape(Context& c) {
  int b = next_byte(c);
  if (b < 0) return kEsc;
  if (b != '[' && b != 'O') {
    ring_untake(c, b);
    return kEsc;
  }
  b = next_byte(c);
  if (b < 0) return kEsc;
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
    for (const LetterKey& k : kLetterKeys)
      if (k.letter == b) return k.key;
    return kEsc;
  }
  if (b < '0' || b > '9') return kEsc;
  int first = 0;
  b = read_number(c, b, &first);
  if (b < 0) return kEsc;
  if (b == ';') {
    int second = 0;
    b = next_byte(c);
    if (b < 0) return kEsc;
    b = read_number(c, b, &second);
    if (b != 'R') return kIgnored;
    if (second >= 21 && second <= 999 && c.terminal.width == 80) c.terminal.width = second;
    return kKeyCursorReport;
  }
  if (b == 'R') return kKeyCursorReport;
  for (const NumberKey& k : kNumberKeys)
    if (k.number == first) return k.key;
  return kIgnored;
}

int get_key_impl(Context& c, int milliseconds, bool return_on_wake) {
  if (!c.input.stuffed.empty()) return next_stuffed(c);
  flush_output(c);
  const int64_t deadline = milliseconds >= 0 ? monotonic_ms() + milliseconds : -1;
  for (;;) {
    // Cleared before the checks, so a signal that comes after them still
    // ends the wait below.
    if (!return_on_wake) c.wake.clear();
    // Work other threads handed over, such as the sysop's edit of this
    // caller's account made while online.
    run_session_tasks(c);
    if (c.hung_up || system_going_down()) {
      end_session(c, system_going_down() ? HangUpReason::kShutdown : HangUpReason::kLostConnection);
    }
    if (!c.shutdown_told && shutdown_announced()) {
      // Told once; the session goes on through the grace that follows.
      c.shutdown_told = true;
      if (!c.output.aborted) newline(c);
      show_string(c, 396, "\n\0036The system is going down. Please call back later.\n");
      flush_output(c);
    }
    if (int forced = c.forced_logoff.exchange(0)) {
      if (forced == kLogoffShutdown) {
        if (!c.output.aborted) newline(c);
        show_string(c, 396, "\n\0036The system is going down. Please call back later.\n");
      } else if (forced == kLogoffBySysop) {
        newline(c);
        show_string(c, 405, "\n\0036You have been disconnected by the SysOp.\n");
      }
      flush_output(c);
      end_session(c, HangUpReason::kForcedLogoff);
    }
    if (c.chat_requested && !c.in_chat) {
      chat_mode(c);
      continue;
    }
    if (ring_empty(c)) {
      check_time(c);
      int64_t now = monotonic_ms();
      int64_t next = check_inactivity(c, now);
      if (deadline >= 0 && now >= deadline) return -1;
      for (int64_t t : {deadline, next_time_check_ms(c, now), check_logon_deadline(c, now)})
        if (t >= 0 && (next < 0 || t < next)) next = t;
      int r = wait_input(c, clamp_wait(next, now), true);
      if (r == kWoke && return_on_wake) return -1;
      continue;
    }
    // Only a key the caller typed counts as activity: a NUL, an escape
    // sequence that means nothing or a cursor-position report (the terminal
    // answers those by itself) does not hold the line.
    int b = ring_take(c);
    if (b == 0) continue;
    if (b == kEsc) {
      int key = decode_escape(c);
      if (key == kIgnored) continue;
      if (key != kKeyCursorReport) note_input(c);
      return key;
    }
    note_input(c);
    if ((b == 1 || b == 2) && c.logged_on) {
      const std::string& macro = b == 1 ? c.user.macro_a : c.user.macro_b;
      if (!macro.empty()) {
        stuff_input(c, macro);
        return next_stuffed(c);
      }
    }
    return b;
  }
}

// The pause prompt's visible width: heart codes and a final "<" not counted.
int visible_width(std::string_view text) {
  if (!text.empty() && text.back() == '<') text.remove_suffix(1);
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kHeart) {
      ++i;
      continue;
    }
    if (text[i] != '\r' && text[i] != '\n') ++width;
  }
  return width;
}

void erase_prompt(Context& c, int width) {
  std::string erase = "\r" + std::string(static_cast<size_t>(std::max(width, 0)), ' ') + "\r";
  put_bytes(c, erase);
  c.output.column = 0;
}

}  // namespace

namespace input_internal {
int get_key_or_wake(Context& c) { return get_key_impl(c, -1, true); }
}  // namespace input_internal

void stuff_input(Context& c, std::string_view keys) {
  std::string rest = c.input.stuffed.substr(std::min<size_t>(static_cast<size_t>(c.input.stuffed_pos),
                                                             c.input.stuffed.size()));
  std::string all(keys);
  all += rest;
  if (all.size() > kStuffedInputSize - 1) all.resize(kStuffedInputSize - 1);
  c.input.stuffed = all;
  c.input.stuffed_pos = 0;
}

int poll_input(Context& c, int milliseconds) {
  int r = wait_input(c, milliseconds, false);
  return r == kWoke ? kTimedOut : r;
}

int wait_byte(Context& c, int milliseconds) {
  const int64_t deadline = milliseconds >= 0 ? monotonic_ms() + milliseconds : -1;
  for (;;) {
    if (!ring_empty(c)) return ring_take(c);
    if (c.hung_up) return -2;
    int64_t now = monotonic_ms();
    if (deadline >= 0 && now >= deadline) return -1;
    if (wait_input(c, clamp_wait(deadline, now), false) == kHungUp) return -2;
  }
}

int next_byte(Context& c) { return wait_byte(c, kEscapeMs); }

int take_byte(Context& c, int milliseconds) {
  if (!ring_empty(c)) return ring_take(c);
  return wait_byte(c, milliseconds);
}

int drain_input(Context& c) {
  for (;;) {
    int b = wait_byte(c, kDrainQuietMs);
    if (b < 0) return b;
  }
}

int peek_key(Context& c) {
  if (ring_empty(c)) wait_input(c, 0, false);
  if (ring_empty(c)) return -1;
  return c.input.ring[c.input.tail];
}

int get_key(Context& c, int milliseconds) { return get_key_impl(c, milliseconds, false); }

int get_prompt_key(Context& c) {
  for (;;) {
    // Cleared before the check, so a message queued after it still ends the
    // wait below.
    c.wake.clear();
    if (has_messages(c) && c.input.stuffed.empty()) return kMessageWaiting;
    const int key = get_key_impl(c, -1, true);
    // -1 without a hang-up is a wake-up: go round to see what it was.
    if (key >= 0) return key;
  }
}

int get_screen_key(Context& c) {
  const int width = c.terminal.width;
  const int height = c.terminal.height;
  for (;;) {
    c.wake.clear();
    if (c.terminal.width != width || c.terminal.height != height) return kWindowResized;
    const int key = get_key_impl(c, -1, true);
    if (key >= 0) return key;
  }
}

int wait_key(Context& c) {
  c.output.line_count = 0;
  return get_key(c, -1);
}

int page_pause(Context& c) {
  if (c.output.aborted) return 1;
  const int page = c.user.page_length;
  if (c.output.nonstop || c.output.pause_suppressed || page <= 0 || !c.logged_on || c.output.line_count < page - 1)
    return 0;
  const int color = c.output.current_color;
  c.output.line_count = 0;
  const int width = visible_width(string_text(c, 19, "[PAUSE]<"));
  show_string(c, 19, "[PAUSE]<");
  const int key = get_key(c, -1);
  erase_prompt(c, width + 2);
  c.output.line_count = 0;
  if (c.terminal.ansi && color >= 0) set_color(c, color >> 7, color & 7, (color >> 3) & 7);
  switch (key) {
    case 'N': case 'n':
      c.output.nonstop = 1;
      return 0;
    case 'Q': case 'q': case 'S': case 's': case kCtrlC: case kCtrlK: case kCtrlX:
    case -1:  // the session is ending: stop the listing
      c.output.aborted = 1;
      return 1;
    default:
      return 0;
  }
}

void press_any_key(Context& c) {
  show_string(c, 19, "[PAUSE]<");
  c.output.line_count = 0;
  get_key(c, -1);
  erase_prompt(c, 30);
}

int check_abort(Context& c) {
  if (c.output.aborted) return 1;
  flush_output(c);
  const int b = peek_key(c);
  if (b == kCtrlC || b == kCtrlK || b == kCtrlX || b == ' ') {
    ring_take(c);
    c.output.aborted = 1;
    return 1;
  }
  if (b == kCtrlS) {
    ring_take(c);
    c.output.line_count = 0;
    get_key(c, -1);
  }
  return 0;
}

}  // namespace tarq
