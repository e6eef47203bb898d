#include <array>

#include "community/notices.h"
#include "menus/command_table.h"
#include "messages/message_scans.h"
#include "messages/message_view.h"
#include "session/services.h"

// Message base commands: posting, reading, scans, validation and notices.
namespace tarq {

namespace {

void cmd_post(Context& c, std::string_view) { post_to_base(c, {}, 0, {}, 0); }
void cmd_validate(Context& c, std::string_view) { validate_messages(c); }
void cmd_setquickscan(Context& c, std::string_view) { set_quick_scan(c); }
void cmd_readseqmsg(Context& c, std::string_view) { read_sequential(c); }
void cmd_readnewmsg(Context& c, std::string_view) { new_message_scan(c, false); }
void cmd_readnewpersonalmsg(Context& c, std::string_view) { new_message_scan(c, true); }
void cmd_scanmsg(Context& c, std::string_view) { scan_messages(c); }
void cmd_oneliners(Context& c, std::string_view) {
  show_notices(c);
  if (auto check = services().logon_new_mail_check) check(c);
}

constexpr std::array kMessageCommands{
    CommandRow{"post", cmd_post},
    CommandRow{"validate", cmd_validate},
    CommandRow{"setquickscan", cmd_setquickscan},
    CommandRow{"readseqmsg", cmd_readseqmsg},
    CommandRow{"readnewmsg", cmd_readnewmsg},
    CommandRow{"readnewpersonalmsg", cmd_readnewpersonalmsg},
    CommandRow{"scanmsg", cmd_scanmsg},
    CommandRow{"oneliners", cmd_oneliners},
};

}  // namespace

std::span<const CommandRow> message_commands() { return kMessageCommands; }

}  // namespace tarq
