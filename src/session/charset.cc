#include "session/charset.h"

#include "core/util/strings.h"

namespace tarq {

namespace {

struct TypeRule {
  std::string_view name;  // the type, or its start when `prefix`
  bool prefix;
  Charset charset;
};

// Terminal types that say which character set they speak. Types missing here
// (xterm and its relatives, vt100, linux, screen, tmux) run in whatever set
// their user configured, so they tell nothing.
constexpr TypeRule kTypeRules[] = {
    {"xterm-kitty", false, kCharsetUtf8}, {"alacritty", true, kCharsetUtf8}, {"foot", true, kCharsetUtf8},
    {"wezterm", true, kCharsetUtf8},      {"st", false, kCharsetUtf8},       {"st-", true, kCharsetUtf8},
    {"xterm-ghostty", false, kCharsetUtf8}, {"ghostty", false, kCharsetUtf8},
    {"syncterm", false, kCharsetCp437},   {"ansi", false, kCharsetCp437},    {"ansi-bbs", false, kCharsetCp437},
    {"pcansi", true, kCharsetCp437},
};

// Over SSH the client runs in a terminal of a system of today, which speaks
// UTF-8 unless set otherwise: these types, which name no set of their own,
// are taken for UTF-8 there.
constexpr std::string_view kSshUtf8Prefixes[] = {"xterm", "screen", "tmux", "rxvt", "linux", "vte",
                                                 "gnome", "konsole", "putty", "iterm", "vt220"};

}  // namespace

Charset charset_of_terminal_type(std::string_view type) {
  type = trim(type);
  if (find_nocase(type, "utf8") != std::string_view::npos || find_nocase(type, "utf-8") != std::string_view::npos)
    return kCharsetUtf8;
  for (const TypeRule& r : kTypeRules) {
    const bool match = r.prefix ? starts_with_nocase(type, r.name) : equals_nocase(type, r.name);
    if (match) return r.charset;
  }
  return kCharsetUnset;
}

Charset guessed_charset(const Context& context) {
  const Charset named = charset_of_terminal_type(context.terminal.type);
  if (named != kCharsetUnset) return named;
  if (context.transport.via == "SSH") {
    const std::string_view type = trim(context.terminal.type);
    for (std::string_view prefix : kSshUtf8Prefixes) {
      if (starts_with_nocase(type, prefix)) return kCharsetUtf8;
    }
  }
  return kCharsetCp437;
}

void set_session_charset(Context& context, Charset charset) {
  if (charset != kCharsetCp437 && charset != kCharsetUtf8) return;
  if (context.terminal.charset != charset) context.telnet.utf8.take_pending();
  context.terminal.charset = charset;
}

}  // namespace tarq
