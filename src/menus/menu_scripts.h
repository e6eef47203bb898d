#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// The menus run .V scripts through a runner the script engine registers at
// start-up. The command text is the script's name followed by its arguments.
using MenuScriptRunner = int (*)(Context& context, std::string_view command);
void register_menu_script_runner(MenuScriptRunner runner);

// True when NAME.V (the whole command text plus ".V", 63 characters at most)
// is in the Scripts path or the Main path.
bool menu_script_exists(std::string_view command);

// Runs the script; -1 when no runner is registered.
int run_menu_script(Context& context, std::string_view command);

}  // namespace tarq
