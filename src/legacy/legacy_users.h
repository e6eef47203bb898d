#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "legacy/legacy_user_records.h"

namespace tarq {

// Merging the predecessor's users into USERS.DAT. A user comes over only as
// a new account whose handle signup would accept; an account is never
// replaced, and a user already brought over by an earlier import (same
// handle, real name and password) is left as it is, so an import can be run
// again, also after an interruption, with the same result.

enum class LegacyUserOutcome {
  Imported,
  ImportedWithoutPassword,  // the record had none: the account cannot log on until the sysop sets one
  AlreadyHere,              // brought over by an earlier import
  NameInUse,                // another account has the name (or it is the sysop's, reserved)
  NameNotAllowed,           // refused as signup refuses it (digits only, NEW, '@', '|', control bytes, TRASHCAN.TXT)
  WriteFailed,
};

struct LegacyUserNote {
  int slot = 0;  // record in USERFILE.DAT, from 1
  std::string handle;
  LegacyUserOutcome outcome = LegacyUserOutcome::Imported;
  int number = 0;  // the new user number when imported
};

struct LegacyUsersResult {
  int imported = 0;  // accounts added, with or without a password
  int already_here = 0;
  std::vector<LegacyUserNote> notes;  // one per user of the file, in file order
};

// Appends the users in order under one hold of the USERS.DAT lock. Each gets
// the new-user defaults with its handle, real name and level (a level-255
// user also 999 minutes a day and every access flag) and its password as a
// hash. `trashcan` is the text of TRASHCAN.TXT. The sysop's own name, which
// signup reserves, is accepted for a user of sysop level.
LegacyUsersResult merge_legacy_users(const std::vector<LegacyUser>& users, std::string_view trashcan);

}  // namespace tarq
