#include "core/util/strings.h"
#include "menus/commands.h"
#include "users/callers_log.h"
#include "users/login.h"

namespace tarq {

void cmd_listcallers(Context& c, std::string_view argument) { show_callers(c, parse_int(argument)); }
void cmd_logoff(Context& c, std::string_view) { logoff(c, false); }
void cmd_logoffyn(Context& c, std::string_view) { logoff(c, true); }

}  // namespace tarq
