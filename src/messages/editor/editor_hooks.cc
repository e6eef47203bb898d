#include "messages/editor/editor_hooks.h"

namespace tarq {

void register_editor_hooks() {}

}  // namespace tarq
