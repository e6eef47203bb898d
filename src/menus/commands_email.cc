#include "menus/command_table.h"

// Email commands: sending, reading, multi-mail and feedback.
namespace tarq {

std::span<const CommandRow> email_commands() { return {}; }

}  // namespace tarq
