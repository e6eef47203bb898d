#pragma once

namespace tarq {

// Makes sure the sysop's account exists. When USERS.DAT already holds records,
// returns their number. Otherwise appends user 1: handle and real name from
// SysOp, level 255, 999 minutes a day, flags A-Z, new-user defaults otherwise,
// and a random password that is printed once on standard output (never logged)
// and must be changed at the first login. Returns the number of users, or -1
// when the file cannot be read or the account cannot be written.
int ensure_first_user();

// True when ensure_first_user created user 1 (and printed its password) in
// this process, so a full-screen program started next can let the sysop note
// the password before it clears the screen.
bool first_user_issued();

}  // namespace tarq
