#include "menus/command_table.h"

// Sysop commands: the configuration editor and the user editor.
namespace tarq {

std::span<const CommandRow> sysop_commands() { return {}; }

}  // namespace tarq
