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
// `on_file` is the record as USERS.DAT held it when it was read (before the
// login changed anything, such as rehashing an imported password); null when
// that is `record` itself. True when admitted; false, with the session
// unchanged, when the account is in use elsewhere.
bool claim_user_session(Context& context, const UserRecord& record, const UserRecord* on_file = nullptr);

// Saves what the session changed in its user record since it last read or
// saved it (save_user_changes): counters as differences, the settings it
// changed, onto the record as the file holds it now, so nothing another
// writer changed meanwhile goes back. The session's copy then becomes the
// record as written, with the level a demoted remote sysop works at. 0, or
// -1 when nothing was written (no user, or the account was deleted or its
// slot reused meanwhile).
int save_session_user(Context& context);

// The caller's record as the file held it when the session last read or
// saved it: what save_session_user compares the session's copy with.
UserRecord& session_on_file(Context& context);
// The session's record with the level the file keeps.
UserRecord session_user_as_stored(const Context& context);
// Makes `stored` (a record as the file holds it) the session's user, at the
// working level of a demoted remote sysop.
void set_session_user(Context& context, const UserRecord& stored);

// The logoff accounting of a session, run by the session driver at its end
// (services().end_of_session): waiting session tasks run first (a sysop's edit
// made while online is kept, not undone), then the minutes online are added
// to the user's counters, CostPerMinute taken from the credits of users below
// sysop level, the record saved and "%s logged off (%d min)" logged. Returns
// the minutes charged. Does nothing (returns -1) when nobody is logged on.
int charge_logoff(Context& context);

}  // namespace tarq
