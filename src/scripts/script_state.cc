#include "scripts/script_state.h"

namespace tarq {

ScriptState& script_state(Context& context) { return slot_state(context.slots.script); }

}  // namespace tarq
