#pragma once

#include "store/user_record.h"

namespace tarq {

// A session (or the user editor) holds a copy of a user's record for a long
// time while others write the same record: another session of the same
// sysop, the user editor here or in tarqcfg, mail and feedback. So a save
// never writes the whole copy back; it carries what the holder changed since
// it read the record onto the record as the file holds it now.

// Carries the changes from `base` (the record as the holder last read or
// wrote it) to `mine` onto `onto`: counters (calls, minutes, transfers,
// posts, email, credits, time bank, long-distance minutes) as differences,
// the two flag words bit by bit, the password (clear text, hash and
// must-change flag) as one unit, every other field when the holder changed
// it. Fields the holder left alone keep what `onto` holds.
void merge_user_changes(const UserRecord& base, const UserRecord& mine, UserRecord& onto);

// Saves the changes from `base` to `mine` onto record mine.number under one
// hold of the USERS.DAT lock. On success `mine` and `base` both become the
// record as written. -1, with nothing written, when the number is 0 or less,
// the record cannot be read or written, or the slot no longer holds the
// account `base` came from (deleted, or a new account in the reused slot).
int save_user_changes(UserRecord& base, UserRecord& mine);

}  // namespace tarq
