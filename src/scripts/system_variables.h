#pragma once

#include <string>
#include <string_view>

#include "scripts/script_state.h"
#include "session/context.h"

namespace tarq {

// The numbered system variables !0 .. !141: built-in functions of X, Y and
// Z, the clock, the configuration, the caller's record and the script
// database selection. Numbers without a row read as the empty text.
std::string system_variable(Context& context, ScriptState& state, int number);

// Assigns where the table allows it (the caller's record is then saved);
// other numbers are ignored.
void set_system_variable(Context& context, ScriptState& state, int number, std::string_view value);

// The shell-quoting function: !42 is X quoted as one word for the shell, so
// a caller's text can go into a `shell` or `door` command safely.
inline constexpr int kShellQuoteVariable = 42;

}  // namespace tarq
