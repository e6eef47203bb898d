#pragma once

// Handlers of the command table, grouped by theme in commands_*.cc. Each
// takes the session and the text after the keyword.

#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// commands_menus.cc: bases and topics.
void cmd_listbases(Context& context, std::string_view argument);
void cmd_selectbase(Context& context, std::string_view argument);
void cmd_choosetopic(Context& context, std::string_view argument);
void cmd_prevbase(Context& context, std::string_view argument);
void cmd_nextbase(Context& context, std::string_view argument);

// commands_users.cc: callers and logoff.
void cmd_listcallers(Context& context, std::string_view argument);
void cmd_logoff(Context& context, std::string_view argument);
void cmd_logoffyn(Context& context, std::string_view argument);

// commands_system.cc: the handlers with logic of their own and small ones.
void cmd_random(Context& context, std::string_view argument);
void cmd_stack(Context& context, std::string_view argument);
void cmd_editfile(Context& context, std::string_view argument);
void cmd_door(Context& context, std::string_view argument);
void cmd_maintenance(Context& context, std::string_view argument);
void cmd_cls(Context& context, std::string_view argument);

// The keys `stack` puts in front of the input: quotes around the whole
// argument dropped, "^c" turned into the control character of c.
std::string stack_keys(std::string_view argument);

// The file `editfile` opens for `name`: found in Text, Scripts, then Main, or
// a new file in Main. Empty when the name leaves the board's folders.
std::string editfile_path(std::string_view name);

}  // namespace tarq
