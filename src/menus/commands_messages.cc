#include "menus/command_table.h"

// Message base commands: posting, reading, scans, validation and notices.
namespace tarq {

std::span<const CommandRow> message_commands() { return {}; }

}  // namespace tarq
