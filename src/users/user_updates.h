#pragma once

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// The sysop's changes to an account whose owner is online. The session's
// saves carry only its own changes (save_session_user), so an edit written
// to USERS.DAT stays; the session still has to take it into its copy (a new
// level or time limit applies at once). The change goes to the session as a
// task (post_session_task), which runs on its thread at its next key wait
// and before the logoff accounting saves.

// Tells the session where the user of `record` (as the user editor wrote it)
// is logged on, if any, and wakes it. A deleted account also ends that
// session. Returns the channel, or -1 when the user is not online.
int offer_user_update(const Context& editor, const UserRecord& record, bool deleted);

// What the task does on the session's thread: the record is read again and
// the session's own unsaved changes are carried onto it (merge_user_changes);
// when it cannot be read, the fields the user editor edits are copied from
// `record`. A deleted account leaves the session with user number 0, so
// nothing it saves recreates the account. A change for another account (the
// channel has since changed hands) is dropped. True when applied.
bool apply_user_update(Context& context, const UserRecord& record, bool deleted);

// Copies the fields the user editor edits from one record to another.
void copy_edited_user_fields(UserRecord& to, const UserRecord& from);

}  // namespace tarq
