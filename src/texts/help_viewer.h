#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// True when a link name a caller typed may name a help screen: letters,
// digits, '_' and '-' only, so a link never leaves the help folders.
bool help_link_allowed(std::string_view name);

// The help screen NAME.HLP, else NAME.TXT, in the Text path, then Main.
std::optional<std::string> find_help_screen(std::string_view name);

// The `help` command: screen HELP<n> and the screens its links name.
void help_viewer(Context& context, int number);

}  // namespace tarq
