#pragma once

#include "session/context.h"

namespace tarq {

// The channels in use: who is on each and what they are doing.
void who_online(Context& context);

// The board's name, sysop, software, time, channels, users, messages, files,
// uptime and the caller's own standing.
void system_info(Context& context);

// The accounts of USERS.DAT with city, state and last call, with a search
// over handle and city; `staff_only` lists levels 250 and up.
void user_list(Context& context, bool staff_only);

// Whether a user-list line shows an account for a search text: an empty
// search shows all; otherwise the handle or the city holds it, any case.
bool user_list_matches(const UserRecord& user, std::string_view search);

}  // namespace tarq
