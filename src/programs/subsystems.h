#pragma once

namespace tarq {

// Connects the subsystems to the menus and the logon: each registers its
// commands' hooks. Both programs call it after start-up.
void register_subsystems();

}  // namespace tarq
