#include <array>

#include "menus/command_table.h"
#include "qwk/qwk_door.h"

// Offline mail: the QWK mail door under both of its keywords.
namespace tarq {

namespace {

void cmd_qwk(Context& c, std::string_view) { qwk_mail_door(c); }

constexpr std::array kQwkCommands{
    CommandRow{"kqwk", cmd_qwk},
    CommandRow{"qwk", cmd_qwk},
};

}  // namespace

std::span<const CommandRow> qwk_commands() { return kQwkCommands; }

}  // namespace tarq
