#include <array>

#include "console/config_editor.h"
#include "console/user_editor.h"
#include "core/config/config.h"
#include "core/util/strings.h"
#include "menus/command_table.h"
#include "session/output.h"

// Sysop commands: the configuration editor and the user editor.
namespace tarq {

namespace {

void cmd_kconfig(Context& c, std::string_view) {
  if (!is_sysop(c.user)) return;
  // With AllowRemoteSysop off, the configuration is edited only at the console.
  if (c.local == 0 && !cfg().AllowRemoteSysop) {
    put_text(c, "\nThe configuration editor is available only at the console.\n");
    return;
  }
  config_editor(c);
}

void cmd_useredit(Context& c, std::string_view argument) {
  if (!is_sysop(c.user)) return;
  user_editor(c, parse_int(argument));
}

constexpr std::array kSysopCommands{
    CommandRow{"kconfig", cmd_kconfig},
    CommandRow{"useredit", cmd_useredit},
};

}  // namespace

std::span<const CommandRow> sysop_commands() { return kSysopCommands; }

}  // namespace tarq
