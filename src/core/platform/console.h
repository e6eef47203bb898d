#pragma once

#include <string_view>

#include "core/platform/console_keys.h"

namespace tarq {

// The local console: the terminal on standard input and output. The board's
// texts are CP437; the terminal is UTF-8 and understands ANSI itself. Meant
// for the one thread that owns the console (the WFC console or the local
// session).

// Saves the terminal settings of standard input and sets raw mode: no echo,
// no line editing, no signal keys, no flow control, no CR translation on
// input (output processing stays, so LF still starts a new line). The saved
// settings come back on console_restore, at exit, on SIGTERM, SIGINT, SIGHUP
// and SIGQUIT (then the signal ends the process as it would have), and from
// the crash handler. 0, or -1 when standard input or output is not a
// terminal.
int console_init();

// True when standard input and output are both terminals: what console_init
// needs. Changes nothing, so a program can ask before it creates anything.
bool console_is_terminal();

// Puts back the settings saved by console_init. Harmless when not in raw mode.
void console_restore();

// Inits the console for its lifetime.
class ConsoleGuard {
 public:
  ConsoleGuard() : ok_(console_init() == 0) {}
  ~ConsoleGuard() {
    if (ok_) console_restore();
  }
  ConsoleGuard(const ConsoleGuard&) = delete;
  ConsoleGuard& operator=(const ConsoleGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Writes CP437 text: escape sequences, CR, LF, BS, TAB and BEL act as
// controls, a form feed clears the screen, other control bytes show as glyphs.
void console_write(std::string_view bytes);

// Writes every byte as its CP437 glyph, control bytes and ESC too.
void console_write_raw(std::string_view bytes);

// The next key (see console_keys.h), or kKeyTimeout when none came within
// timeout_ms or the input failed or ended. A negative time-out waits without
// limit. A bare ESC is returned as 27 once about 50 ms pass without more.
int console_read_key(int timeout_ms);

// True when the last read from the terminal failed or found its end (the
// window was closed): console_read_key then returns kKeyTimeout at once, so
// a loop that reads keys checks this to stop. A program that serves others
// goes on without its console rather than ending.
bool console_lost();

// The terminal's size; 80 by 25 when it cannot be read.
void console_size(int* cols, int* rows);

// True once after the window changed size (SIGWINCH, watched from
// console_init on), so a full-screen display can draw itself again. A resize
// also ends a console_read_key wait early, as a time-out.
bool console_take_resize();

// Sets the window title. Control bytes are left out so the text cannot end
// the title early and reach the terminal as commands.
void console_title(std::string_view text);

void console_beep();

}  // namespace tarq
