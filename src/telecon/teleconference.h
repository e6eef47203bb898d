#pragma once

#include <string>

#include "session/context.h"

namespace tarq {

// The teleconference: callers on different channels chat in 99 rooms, with
// whispers, pages, broadcasts, actions (ACTION.CFG) and a moderator seat
// per room. Traffic to other channels goes only through their message
// queues; who sits where is in the shared store (telecon_store.h).

// The whole teleconference session of a caller (the telecon command), until
// /Q. A caller who drops inside it loses the room seat and any moderator
// seat at once, without announcement. True when the caller quit the IRC
// client (/I) with its /Q, which sends the menus back to MAIN.
bool teleconference(Context& context);

// The name the caller goes by in the rooms: the handle chosen with /N this
// call, else the user's handle.
std::string telecon_display_name(Context& context);

// Whether channel `channel` hides in the teleconference (who_online shows
// it as "(hidden)" to callers below level 255).
bool telecon_hidden(int channel);

}  // namespace tarq
