#pragma once

#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// The call up to the menus, after the telnet negotiation: terminal
// detection, banner, identification or signup, the admission rules,
// CALLERS.LOG, then the start-up script or the notices and the mail check.
// Returns the FB the menus start with ("MAIN" unless the start-up script
// chose another); a caller who is not admitted ends the session by HangUp.
// The menus and the logoff follow in the chain programs composes.
std::string login(Context& context);

// Ends the call: with `confirm` the caller is asked first and 0 is returned
// when the answer is no. Shows the session length and the goodbye screen,
// then hangs up: 0 is the only value it returns.
int logoff(Context& context, bool confirm);

// The network-calls-only window at local time `now` ("HH:MM"), compared as
// text: low <= now < high, or across midnight now >= low or now < high. No
// window when low equals high.
bool in_network_window(std::string_view low, std::string_view high, std::string_view now);

}  // namespace tarq
