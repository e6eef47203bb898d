#pragma once

#include <string_view>

#include "core/util/cp437.h"
#include "session/context.h"

namespace tarq {

// The caller's character set. The board's texts, messages, files and packets
// are CP437 and stay so; a caller whose terminal speaks UTF-8 is sent every
// byte of session text as its CP437 glyph in UTF-8 (put_bytes and put_text do
// it), and what such a caller types is turned back into CP437 as it arrives
// (the telnet parser does it; "?" for what CP437 lacks). Bytes that are not
// text never pass through this: put_binary (session/output.h) and the raw
// input of transfers carry them untouched. The local console converts on its
// own and is never translated here.

// True when this session's text goes out as UTF-8.
inline bool session_sends_utf8(const Context& context) {
  return context.local == 0 && context.terminal.charset == kCharsetUtf8;
}

// The character set a telnet terminal type names reliably: kCharsetUtf8 for
// terminals that work only in UTF-8 (kitty, alacritty, foot, wezterm, st,
// ghostty, and any type that says "utf8" or "utf-8"), kCharsetCp437 for the
// PC-style BBS terminals (syncterm, ansi, ansi-bbs, pcansi), and kCharsetUnset
// for every other type (xterm, vt100, linux, screen, tmux ...): those work in
// whatever set the user gave them.
Charset charset_of_terminal_type(std::string_view terminal_type);

// The set a session starts in before the caller has chosen one: the
// terminal type's; for an SSH caller UTF-8 when the type is one of today's
// terminals (xterm, screen, tmux ...); else CP437, the board's own.
Charset guessed_charset(const Context& context);

// Makes `charset` the session's (kCharsetUnset leaves it as it is). Input
// already typed keeps the set it arrived in.
void set_session_charset(Context& context, Charset charset);

}  // namespace tarq
