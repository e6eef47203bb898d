#pragma once

#include <string>
#include <string_view>

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// Signs up a new caller: asks name, address, birth date, screen lines and
// password, creates the account and logs the caller on with it. The new user
// number, or 0 when the signup was abandoned or refused.
int new_user_signup(Context& context);

// Asks one field of the signup: shows string `number` (built-in `prompt`)
// and reads up to `length` characters with `flags`. A required field is
// asked until the trimmed answer is not empty; an optional one once.
void ask_field(Context& context, int number, std::string_view prompt, std::string& field, int length,
               int flags, bool optional);

// Asks a new password twice (3 to 8 characters, hidden, upper-case) until
// both answers agree; empty when the session ended.
std::string ask_new_password(Context& context);

// Asks month, day and year of birth into the record, again until they make
// a date that exists.
void ask_birth_date(Context& context, UserRecord& record);

// Asks which character set the caller's terminal shows (a box drawn in CP437
// and in UTF-8; Enter keeps the set guessed at connect), makes it the
// session's and returns it for the user record. The account settings ask the
// same question through it when they are built.
Charset ask_charset(Context& context);

// The year a birth-year answer means: two digits or fewer, 30 or less is
// 20xx and above 30 is 19xx; 0 when the result is not after 1900 or lies
// after `current_year`.
int birth_year_of(int answer, int current_year);

// The screen lines an answer to the lines question gives: empty, 1-9 or a
// negative number give 24, 0 gives 0 (continuous), others stay.
int screen_lines_of(std::string_view answer);

// Whether a name may be signed up. 0 when it may; 302 when it is not allowed
// (digits only, "NEW", an '@' or '|', or forbidden by the TRASHCAN.TXT text
// `trashcan`); 303 when it is in use or reserved (a user's handle or real
// name, or the SysOp name).
int check_new_name(std::string_view name, std::string_view trashcan);

}  // namespace tarq
