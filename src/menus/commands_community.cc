#include <array>

#include "community/account_defaults.h"
#include "community/autopost.h"
#include "community/notices.h"
#include "community/page_sysop.h"
#include "community/time_bank.h"
#include "community/voting_booth.h"
#include "community/who_and_info.h"
#include "irc/irc_client.h"
#include "menus/command_table.h"
#include "menus/menu_engine.h"
#include "messages/email/email.h"
#include "telecon/teleconference.h"

// Account and community commands: settings, polls, the time bank, who is
// online, the user list, notices, the autopost board, paging the sysop, the
// teleconference and the IRC client.
namespace tarq {

namespace {

void cmd_who(Context& c, std::string_view) { who_online(c); }
void cmd_sysinfo(Context& c, std::string_view) { system_info(c); }
void cmd_localwfc(Context& c, std::string_view) {
  system_info(c);
  who_online(c);
}
void cmd_autopost(Context& c, std::string_view) { autopost_board(c); }
void cmd_account(Context& c, std::string_view) { account_defaults(c); }
void cmd_pagesysop(Context& c, std::string_view) {
  // A sysop who does not answer may still be left a message.
  if (page_sysop(c)) send_feedback(c);
}
void cmd_listusers(Context& c, std::string_view) { user_list(c, false); }
void cmd_security(Context& c, std::string_view) { user_list(c, true); }
void cmd_vote(Context& c, std::string_view) { voting_booth(c, false); }
void cmd_checkvote(Context& c, std::string_view) { voting_booth(c, true); }
void cmd_clearances(Context& c, std::string_view) { security_clearances(c); }
void cmd_timebank(Context& c, std::string_view) { time_bank_menu(c); }
void cmd_sendnotice(Context& c, std::string_view) { notice_dialogue(c); }
// /Q in the IRC client (also reached by the teleconference's /I) goes back
// to the main menu.
void cmd_telecon(Context& c, std::string_view) {
  if (teleconference(c)) menu_state(c).link_target = "MAIN";
}
void cmd_irc(Context& c, std::string_view) {
  if (irc_client(c) == IrcEnd::kQuit) menu_state(c).link_target = "MAIN";
}

constexpr std::array kCommunityCommands{
    CommandRow{"who", cmd_who},               CommandRow{"sysinfo", cmd_sysinfo},
    CommandRow{"autopost", cmd_autopost},     CommandRow{"account", cmd_account},
    CommandRow{"pagesysop", cmd_pagesysop},   CommandRow{"localwfc", cmd_localwfc},
    CommandRow{"listusers", cmd_listusers},   CommandRow{"security", cmd_security},
    CommandRow{"vote", cmd_vote},             CommandRow{"checkvote", cmd_checkvote},
    CommandRow{"clearances", cmd_clearances}, CommandRow{"timebank", cmd_timebank},
    CommandRow{"chat", cmd_pagesysop},        CommandRow{"sendnotice", cmd_sendnotice},
    CommandRow{"telecon", cmd_telecon},       CommandRow{"irc", cmd_irc},
};

}  // namespace

std::span<const CommandRow> community_commands() { return kCommunityCommands; }

}  // namespace tarq
