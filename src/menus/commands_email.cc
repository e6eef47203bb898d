#include <array>

#include "menus/command_table.h"
#include "messages/email/email.h"

// Email commands: sending, reading, multi-mail and feedback.
namespace tarq {

namespace {

void cmd_sendemail(Context& c, std::string_view) { send_email(c); }
void cmd_feedback(Context& c, std::string_view) { send_feedback(c); }
void cmd_reademailto(Context& c, std::string_view) { read_email(c, kEmailToCaller); }
void cmd_reademailfrom(Context& c, std::string_view) { read_email(c, kEmailFromCaller); }
void cmd_readallemail(Context& c, std::string_view) { read_email(c, kEmailAll); }
void cmd_quickmail(Context& c, std::string_view) { quick_mail(c); }

constexpr std::array kEmailCommands{
    CommandRow{"sendemail", cmd_sendemail},         CommandRow{"feedback", cmd_feedback},
    CommandRow{"reademailto", cmd_reademailto},     CommandRow{"reademailfrom", cmd_reademailfrom},
    CommandRow{"readallemail", cmd_readallemail},   CommandRow{"quickmail", cmd_quickmail},
};

}  // namespace

std::span<const CommandRow> email_commands() { return kEmailCommands; }

}  // namespace tarq
