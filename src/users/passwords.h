#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/user_record.h"

namespace tarq {

// Passwords are compared ignoring case, so they are upper-cased before
// hashing. The record keeps only a salted yescrypt hash; no function here
// logs, shows or returns a password.

// Hashes the password into the record, empties the legacy clear field and
// clears the must-change flag. False (record unchanged) for an empty password,
// one holding a NUL byte, or when hashing fails.
bool set_password(UserRecord& record, std::string_view password);

// True when the password matches. With no hash stored, an imported record's
// clear field is compared ignoring case. An empty password never matches, nor
// does a record that holds no password at all.
bool check_password(const UserRecord& record, std::string_view password);

// True when the record still carries an imported clear-text password.
bool password_is_legacy(const UserRecord& record);

// check_password, and on success over a legacy clear text, rehashes it with
// set_password (the caller's next save_user stores the hash and the emptied
// clear field).
bool check_password_and_upgrade(UserRecord& record, std::string_view password);

// A random password of `length` characters from an alphabet without look-alike
// characters (no 0/O, 1/I). Empty when the system offers no randomness.
std::string generate_password(size_t length = 10);

}  // namespace tarq
