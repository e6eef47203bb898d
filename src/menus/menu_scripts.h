#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// The menus run .V scripts through services().menu_script, which the script
// engine provides. The command text is the script's name followed by its
// arguments.

// True when NAME.V (the whole command text plus ".V", 63 characters at most)
// is in the Scripts path or the Main path.
bool menu_script_exists(std::string_view command);

// Runs the script; -1 when no runner is provided.
int run_menu_script(Context& context, std::string_view command);

}  // namespace tarq
