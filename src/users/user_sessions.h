#pragma once

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// Which channel holds which logged-on user. Admitting a caller checks the
// other channels and marks this one logged on in one step under one lock, so
// two simultaneous logins of one account cannot both pass.

// The channel (0..kMaxChannel) on which user n is logged on, or -1. A
// channel counts while its session is occupied and logged on as user n.
int find_user_channel(int user_number);

// Admits `record` on this session: unless the user is above level 254 and
// another channel already holds the same user, the record becomes the
// session's user and the session is marked logged on (logon time now).
// True when admitted; false, with the session unchanged, when the account is
// in use elsewhere.
bool claim_user_session(Context& context, const UserRecord& record);

// Saves the session's user record with the level it keeps on file, so a
// remote sysop working at a lower level is never stored demoted. The result
// of save_user (0 or -1).
int save_session_user(const Context& context);

// The logoff accounting of a session, run by the session driver at its end
// (services().end_of_session): waiting session tasks run first (a sysop's edit
// made while online is kept, not undone), then the minutes online are added
// to the user's counters, CostPerMinute taken from the credits of users below
// sysop level, the record saved and "%s logged off (%d min)" logged. Returns
// the minutes charged. Does nothing (returns -1) when nobody is logged on.
int charge_logoff(Context& context);

}  // namespace tarq
