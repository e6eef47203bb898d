#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// The whole call after the telnet negotiation: terminal detection, banner,
// identification or signup, the admission rules, CALLERS.LOG, the start-up
// script or notices, the menus from MAIN, and the logoff. Ends by HangUp in
// a session; returns only where no hang-up point exists.
void login(Context& context);

// Registers login as the session driver's login step.
void use_login_step();

// Ends the call: with `confirm` the caller is asked first and 0 is returned
// when the answer is no. Shows the session length and the goodbye screen,
// then hangs up (which does not return inside a session; 1 otherwise).
int logoff(Context& context, bool confirm);

// The network-calls-only window at local time `now` ("HH:MM"), compared as
// text: low <= now < high, or across midnight now >= low or now < high. No
// window when low equals high.
bool in_network_window(std::string_view low, std::string_view high, std::string_view now);

}  // namespace tarq
