#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// Runs NAME.V (Scripts path, then Main) with the session's variables.
// -1 when the script is not found or 20 scripts are already running inside
// each other, else 0. Errors in the script go to BBS.LOG with its file and
// line; the caller never sees them and goes on.
int run_script(Context& context, std::string_view name);

// run_script for the menus: `link_target` is the menu's FB to load next (in
// and out: exit/end and returnfb set it) and `previous_fb` the FB that
// `exit` alone goes back to.
int run_script_for_menu(Context& context, std::string_view name, std::string& link_target,
                        std::string_view previous_fb);

// A script that runs this many statements, or this long, without a key from
// the caller or a wait of its own (delay, a program, a transfer) is stopped
// with a line in BBS.LOG, and the caller goes back to the menu.
struct ScriptLimits {
  int64_t statements = 1000000;
  int64_t milliseconds = 20000;
};
ScriptLimits script_limits();
void set_script_limits(const ScriptLimits& limits);  // start-up and tests

// Most scripts running inside each other (call, a menu entry of a script).
inline constexpr int kScriptDepthMax = 20;

}  // namespace tarq
