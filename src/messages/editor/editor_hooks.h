#pragma once

namespace tarq {

// Registers the editors with the menus (editfile). Called once at start-up.
void register_editor_hooks();

}  // namespace tarq
