#pragma once

#include <string>

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// The sysop's editor of USERS.DAT: one record per screen, a key per field,
// paging, search, quick validation and deletion. Every change is written at
// once and handed to the user's session when the user is online. A start
// number below 1 or beyond the last record opens user 1.
void user_editor(Context& context, int start_user);

// What the screen shows for the stored password: never its length.
std::string password_state(const UserRecord& record);

// Flips the flag of every letter in `letters` (either case; a letter given
// twice flips twice); other characters are ignored.
int32_t toggle_flags(int32_t flags, std::string_view letters);

// The 26 letters A-Z of a flag set, '-' where a flag is clear.
std::string flag_letters(int32_t flags);

// Why `record` may not be deleted by the sysop in `editor`, or nullptr.
const char* delete_refusal(const Context& editor, const UserRecord& record);

// Clears every field of the record except its number: a deleted slot.
void clear_user_record(UserRecord& record);

}  // namespace tarq
