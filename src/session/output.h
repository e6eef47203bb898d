#pragma once

#include <cstddef>
#include <string_view>

#include "session/context.h"

namespace tarq {

// Output of a session. Bytes collect in the context's 8192-byte buffer and go
// out in blocks: when 8188 are pending during a call, above 4096 at its end,
// and whenever the session waits for input (flush_output). On telnet the byte
// 255 is doubled and a CR not followed by LF gets a NUL until binary output is
// agreed. Output of a hung-up session is dropped. No call reports an error:
// a failed send sets hung_up and the next key wait ends the session.

// The heart-code byte (Ctrl-C) that starts a colour code in texts.
inline constexpr char kHeart = '\003';

// Appends bytes of session text with the telnet rules. Text is CP437; a
// caller whose terminal speaks UTF-8 gets each byte as its glyph
// (session/charset.h), so the bytes 0x80-0x9F never act as controls there.
void put_bytes(Context& context, const void* bytes, size_t length);
void put_bytes(Context& context, std::string_view bytes);

// Appends bytes that are not text, untouched by the caller's character set:
// file transfers and the DOS-door relay go through here (a socket door writes
// to the caller's socket itself; a standard-I/O door's output is CP437 text
// for put_bytes). The telnet rules still apply: 255 is doubled, and a CR
// gets its NUL until binary output is agreed.
void put_binary(Context& context, const void* bytes, size_t length);
void put_binary(Context& context, std::string_view bytes);

// Sends the pending bytes (socket, or console for a local session; the
// watched channel also goes to the console) and empties the buffer.
void flush_output(Context& context);

// Page pauses are off while one lives (a full-screen editor) and come back
// however it ends.
struct PagePausesOff {
  explicit PagePausesOff(Context& c) : context(c), saved(c.output.pause_suppressed) { c.output.pause_suppressed = 1; }
  ~PagePausesOff() { context.output.pause_suppressed = saved; }
  PagePausesOff(const PagePausesOff&) = delete;
  PagePausesOff& operator=(const PagePausesOff&) = delete;
  Context& context;
  int saved;
};

// Prints a text with heart codes, LF to CR LF, form feed and page pauses.
// 0, or non-zero when the caller stopped the output at a page pause (the rest
// of the text is then not printed). Stops at a NUL byte.
int put_text(Context& context, std::string_view text);
// Nothing while `aborted` is set.
void put_text_unless_aborted(Context& context, std::string_view text);
// Formats (4095 characters at most) and prints unless aborted.
void put_textf(Context& context, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// One line break unless aborted.
void newline(Context& context);

// Heart colour 0-35 (other values mean 0), sent only with ANSI and only when
// it differs from the colour last sent.
void set_heart_color(Context& context, int code);
void set_color(Context& context, int bold, int foreground, int background);
// The heart code for '0'-'9', 'A'-'Z', 'a'-'z'; -1 for any other character.
int heart_code_of(char c);

void cls(Context& context);
// 1-based row and column; ANSI only.
void gotoxy(Context& context, int row, int column);
void clear_eol(Context& context);
void bell(Context& context);

}  // namespace tarq
