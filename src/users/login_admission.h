#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/user_record.h"

namespace tarq {

// The admission rules of a login that has no dialogue (the FTP server): the
// same account lookup, the same guarded password check (login_guard.h) and
// the same rules as the telnet login, decided from plain values.

// Level a sysop works at from outside while AllowRemoteSysop is off.
inline constexpr int kRemoteSysopLevel = 254;

// The security level an account works at on a connection from outside: a
// sysop's level drops to kRemoteSysopLevel unless the board allows remote
// sysops. The record on file keeps its level.
int remote_security_level(const UserRecord& user, bool allow_remote_sysop);

enum class Admission {
  kAdmitted,
  kUnknownUser,        // no live account by that name or number
  kBadPassword,        // the password does not match
  kNoAccess,           // security level below 1
  kSystemPassword,     // a sysop account while a system password is set: it cannot be given here
  kExpired,            // the expiration date has passed
  kMustChangePassword, // a generated password that must be changed at a telnet login first
};

// Words for BBS.LOG ("unknown user", "wrong password", ...).
const char* admission_text(Admission admission);

struct AdmissionResult {
  Admission admission = Admission::kUnknownUser;
  // The account as found (the password check may have upgraded a legacy
  // clear password to a hash, already saved), with security_level set to the
  // level it works at here.
  UserRecord user;
};

// Decides a login by `name` (handle, real name or number) and `password`
// from `address`. Waits for the attempt's turn (earlier failures from the
// address or on the account space attempts out) by calling `wait_until`
// with the monotonic deadline in ms; it returns false when the connection
// should give up (then the result is kBadPassword and nothing is recorded).
// Runs the password check within the shared bound and records the outcome.
// `today` is "YYYYMMDD".
AdmissionResult admit_login(std::string_view name, std::string_view password, std::string_view address,
                            std::string_view today, const std::function<bool(int64_t)>& wait_until);

}  // namespace tarq
