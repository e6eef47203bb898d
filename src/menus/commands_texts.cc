#include <array>

#include "core/util/strings.h"
#include "menus/command_table.h"
#include "texts/help_viewer.h"
#include "texts/network_list.h"
#include "texts/sysop_menu.h"
#include "texts/text_sections.h"

// Text sections, the network list, help screens and the sysop's menu.
namespace tarq {

namespace {

void cmd_textfiles(Context& c, std::string_view) { text_sections(c); }
void cmd_listnet(Context& c, std::string_view) { network_list(c); }
// An argument that is not a number gives help screen 0.
void cmd_help(Context& c, std::string_view argument) { help_viewer(c, parse_int(argument)); }
void cmd_sysopcmd(Context& c, std::string_view) { sysop_commands(c); }

constexpr std::array kTextCommands{
    CommandRow{"textfiles", cmd_textfiles},
    CommandRow{"listnet", cmd_listnet},
    CommandRow{"help", cmd_help},
    CommandRow{"sysopcmd", cmd_sysopcmd},
};

}  // namespace

std::span<const CommandRow> text_commands() { return kTextCommands; }

}  // namespace tarq
