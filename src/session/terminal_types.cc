#include "session/terminal_types.h"

#include "core/util/strings.h"

namespace tarq {

namespace {

// Terminal families that take ANSI colour and cursor sequences.
constexpr std::string_view kAnsiTerminals[] = {
    "ansi",  "pcansi", "scoansi", "syncterm", "cterm", "xterm",  "vt100", "vt102",     "vt220",
    "vt320", "vt420",  "linux",   "screen",   "tmux",  "rxvt",   "putty", "konsole",   "gnome",
    "alacritty", "kitty", "st", "cygwin", "netrunner", "qodem", "ms-terminal", "wezterm",
};

}  // namespace

bool terminal_type_is_ansi(std::string_view type) {
  for (std::string_view name : kAnsiTerminals) {
    if (!starts_with_nocase(type, name)) continue;
    if (type.size() == name.size()) return true;
    const char next = type[name.size()];
    if (next == '-' || next == '.' || next == '+') return true;
  }
  return false;
}

}  // namespace tarq
