#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// The opening negotiation: WILL ECHO, SGA and BINARY, then DO BINARY, SGA,
// NAWS and TTYPE, each marked in the option tables so that the client's
// answers are not answered again. Binary output is assumed from then on (CR
// goes without NUL) until the client refuses it.
void telnet_startup(Context& context);

// Sends the pending output (dropped when hung up), then IAC verb option. The
// command is attempted even on a hung-up session; a failed send sets hung_up.
void telnet_send_command(Context& context, int verb, int option);

// The same for a whole sequence given as it goes on the wire, such as a
// subnegotiation (IAC SB ... IAC SE). No escaping is applied.
void telnet_send_raw(Context& context, std::string_view bytes);

}  // namespace tarq
