#include "session/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/config/config.h"
#include "core/platform/console.h"
#include "core/platform/socket.h"
#include "core/util/cp437.h"
#include "core/util/strings.h"
#include "session/charset.h"
#include "session/console_mirror.h"
#include "session/input.h"

namespace tarq {

namespace {

// Room is kept for a byte and its telnet escape.
constexpr int kFlushAt = static_cast<int>(kOutputBufferSize) - 4;
constexpr int kFlushAfterCall = 4096;
// Longest text one put_textf call writes.
constexpr size_t kFormattedTextMax = 4095;

inline void append_raw(Context& c, uint8_t b) {
  if (c.output.length >= kFlushAt) flush_output(c);
  c.output.buffer[c.output.length++] = b;
}

// One byte as it goes on the wire, with the telnet rules; next_is_lf says the
// caller's next byte is LF.
inline void append_wire_byte(Context& c, uint8_t b, bool next_is_lf) {
  if (c.output.length >= kFlushAt) flush_output(c);
  c.output.buffer[c.output.length++] = b;
  if (c.local != 0 || c.transport.raw) return;
  if (b == 255) {
    c.output.buffer[c.output.length++] = 255;
  } else if (b == '\r' && !c.telnet.output_binary && !next_is_lf) {
    c.output.buffer[c.output.length++] = 0;
  }
}

// One byte of text: a UTF-8 caller gets its CP437 glyph (never 255, CR or a
// control, so the telnet rules have nothing to do), anyone else the byte.
inline void append_byte(Context& c, uint8_t b, bool next_is_lf) {
  if (session_sends_utf8(c)) {
    const std::string_view glyph = cp437_text_glyph_utf8(b);
    if (glyph.size() > 1) {
      if (c.output.length >= kFlushAt) flush_output(c);  // room for three bytes stays
      for (char g : glyph) c.output.buffer[c.output.length++] = static_cast<uint8_t>(g);
      return;
    }
  }
  append_wire_byte(c, b, next_is_lf);
}

inline void end_of_call(Context& c) {
  if (c.output.length > kFlushAfterCall) flush_output(c);
}

// The pending bytes as the caller's screen gets them, without the telnet
// escapes (for the console copy of a watched channel).
std::string without_telnet_escapes(const Context& c, const uint8_t* p, int n) {
  if (c.transport.raw) return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<char>(p[i]));
    if (i + 1 < n && ((p[i] == 255 && p[i + 1] == 255) || (p[i] == '\r' && p[i + 1] == 0))) ++i;
  }
  return out;
}

void put_string(Context& c, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    append_byte(c, static_cast<uint8_t>(s[i]), i + 1 < s.size() && s[i + 1] == '\n');
  }
}

}  // namespace

void put_bytes(Context& c, const void* bytes, size_t length) {
  if (c.hung_up.load(std::memory_order_relaxed)) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) append_byte(c, p[i], i + 1 < length && p[i + 1] == '\n');
  end_of_call(c);
}

void put_bytes(Context& c, std::string_view bytes) { put_bytes(c, bytes.data(), bytes.size()); }

void put_binary(Context& c, const void* bytes, size_t length) {
  if (c.hung_up.load(std::memory_order_relaxed)) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) append_wire_byte(c, p[i], i + 1 < length && p[i + 1] == '\n');
  end_of_call(c);
}

void put_binary(Context& c, std::string_view bytes) { put_binary(c, bytes.data(), bytes.size()); }

void flush_output(Context& c) {
  if (c.output.length <= 0) return;
  const int n = c.output.length;
  c.output.length = 0;
  std::string_view pending(reinterpret_cast<const char*>(c.output.buffer.data()), static_cast<size_t>(n));
  if (c.local != 0) {
    console_write(pending);
    return;
  }
  if (c.socket >= 0 && !c.hung_up.load(std::memory_order_relaxed)) {
    if (socket_send_all(c.socket, pending.data(), pending.size()) < 0) c.hung_up = 1;
    if (watched_channel() == c.channel) {
      // The console shows CP437: a UTF-8 caller's glyphs go back to their bytes.
      std::string shown = without_telnet_escapes(c, c.output.buffer.data(), n);
      mirror_output(c.channel, session_sends_utf8(c) ? utf8_to_cp437(shown) : shown);
    }
  }
}

int heart_code_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  return -1;
}

int put_text(Context& c, std::string_view text) {
  if (c.hung_up.load(std::memory_order_relaxed)) return 0;
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    switch (b) {
      case 3: {
        if (i + 1 >= n) {  // a heart code cut off at the end ends the output
          end_of_call(c);
          return 0;
        }
        int code = heart_code_of(text[i + 1]);
        if (code >= 0 && c.terminal.ansi) set_heart_color(c, code);
        ++i;
        break;
      }
      case 8:
        append_byte(c, b, false);
        if (c.output.column > 0) --c.output.column;
        break;
      case '\n': {
        if (i == 0 || text[i - 1] != '\r') append_raw(c, '\r');
        append_raw(c, '\n');
        c.output.column = 0;
        ++c.output.line_count;
        const int page = c.user.page_length;
        if (page > 0 && c.output.line_count >= page - 1) {
          int r = page_pause(c);
          if (r != 0) return r;
        }
        break;
      }
      case 12:
        if (c.terminal.ansi) {
          put_string(c, "\33[2J\33[H");
        } else {
          append_byte(c, b, false);
        }
        c.output.line_count = 0;
        c.output.column = 0;
        break;
      case '\r':
        if (i + 1 < n && text[i + 1] == '\n') {
          append_raw(c, '\r');
        } else {
          append_byte(c, b, false);
        }
        c.output.column = 0;
        break;
      default:
        append_byte(c, b, false);
        if (b >= 32) ++c.output.column;
        break;
    }
    if (c.hung_up.load(std::memory_order_relaxed)) {
      c.output.length = 0;
      return 0;
    }
  }
  end_of_call(c);
  return 0;
}

void put_text_unless_aborted(Context& c, std::string_view text) {
  if (!c.output.aborted) put_text(c, text);
}

void put_textf(Context& c, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kFormattedTextMax, fmt, ap);
  va_end(ap);
  if (c.output.aborted) return;
  put_text(c, text);
}

void newline(Context& c) {
  if (!c.output.aborted) put_text(c, "\n");
}

void set_color(Context& c, int bold, int foreground, int background) {
  if (!c.terminal.ansi) return;
  const int value = (bold ? 128 : 0) + (background & 7) * 8 + (foreground & 7);
  if (value == c.output.current_color) return;
  c.output.current_color = value;
  char seq[32];
  int len = snprintf(seq, sizeof seq, "\033[0;%s3%d;4%dm", bold ? "1;" : "", foreground & 7, background & 7);
  put_bytes(c, seq, static_cast<size_t>(len));
}

void set_heart_color(Context& c, int code) {
  if (!c.terminal.ansi) return;
  if (code < 0 || code >= static_cast<int>(kHeartColorCount)) code = 0;
  const HeartColor& h = cfg().HeartCodes[static_cast<size_t>(code)];
  set_color(c, h.bold, h.fg, h.bg);
}

void cls(Context& c) {
  if (c.terminal.ansi) {
    put_bytes(c, "\33[2J\33[H");
  } else {
    put_bytes(c, "\f");
  }
  c.output.line_count = 0;
  c.output.column = 0;
}

void gotoxy(Context& c, int row, int column) {
  if (!c.terminal.ansi) return;
  char seq[32];
  int len = snprintf(seq, sizeof seq, "\33[%d;%dH", row, column);
  put_bytes(c, seq, static_cast<size_t>(len));
}

void clear_eol(Context& c) {
  if (c.terminal.ansi) put_bytes(c, "\33[K");
}

void bell(Context& c) { put_bytes(c, "\a"); }

}  // namespace tarq
