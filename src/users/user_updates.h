#pragma once

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// The sysop's changes to an account whose owner is online. The session owns
// its copy of the record and saves it at logoff, so a change written only to
// USERS.DAT would be undone then. The change waits in a slot of the user's
// channel; the session takes it at its next key wait and at logoff, on its
// own thread, before it saves: the change goes to the session as a task
// (post_session_task), which runs at its next key wait and before the logoff
// accounting saves.

// Hands `record` (as the user editor wrote it) to the session where that user
// is logged on, if any, and wakes it. A deleted account also ends that
// session. Returns the channel, or -1 when the user is not online. Call it
// before writing the record, so a logoff save can never come after the write
// without the change.
int offer_user_update(const Context& editor, const UserRecord& record, bool deleted);

// What the task does on the session's thread: the fields the user editor
// edits are copied into context.user; a deleted account leaves the session
// with user number 0, so nothing it saves recreates the account. A change for
// another account (the channel has since changed hands) is dropped. True
// when the change was applied.
bool apply_user_update(Context& context, const UserRecord& record, bool deleted);

// Copies the fields the user editor edits from one record to another.
void copy_edited_user_fields(UserRecord& to, const UserRecord& from);

}  // namespace tarq
