#pragma once

#include <string_view>

namespace tarq {

// True when a terminal type a telnet client reported (TTYPE) names a
// terminal that understands ANSI sequences: "ansi", "xterm-256color",
// "VT100", "screen.xterm", "tmux-256color", "syncterm" ... A listed name
// counts alone or followed by '-', '.' or '+' and a variant, in any case.
// Names that say nothing ("unknown", "network", "dumb") are not ANSI.
bool terminal_type_is_ansi(std::string_view type);

}  // namespace tarq
