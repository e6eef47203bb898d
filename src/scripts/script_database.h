#pragma once

#include <string>

#include "scripts/script_state.h"
#include "session/context.h"

namespace tarq {

// System variables 90-117: the script database selection and its current
// record. The record's fields read as empty while the caller may not see it
// (a private message or another caller's mail).
std::string database_variable(Context& context, ScriptState& state, int number);

}  // namespace tarq
