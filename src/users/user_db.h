#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/platform/file_lock.h"
#include "store/user_record.h"

namespace tarq {

// USERS.DAT in the configured Data folder. Every access holds the file's
// lock (UsersLock: in-process and across processes) for the whole file
// operation, and reads and writes whole records at their positions. A
// trailing partial record is not a user: it is ignored when reading and cut
// off before an append. Names are found through an in-memory index of the
// file (users/user_index.h), read again whenever another program changed it.

// The lock of USERS.DAT, for a caller that reads and writes it across several
// operations (the functions here take it again inside). While holding it,
// take no store's lock.
class UsersLock {
 public:
  UsersLock();

 private:
  FileLockGuard guard_;
};

// The path of USERS.DAT: the existing file found ignoring case, else the
// upper-case name in the Data folder.
std::string users_file_path();

// Whole records in the file, deleted slots included; 0 when the file is
// missing, -1 when it exists but cannot be read.
int user_count();

// 0, or -1 when n <= 0 or record n is not whole in the file. Sets number to n.
int load_user(int n, UserRecord& record);

// Writes the record at the position of its number. 0, or -1 when the number is
// 0 or less, lies beyond the record after the last one (that would leave
// holes), or the write fails. Creates the file (mode 0600) when missing.
int save_user(const UserRecord& record);

// Read-modify-write of record n under one hold of the lock: `change` edits
// the record as the file holds it now and returns false to leave it
// unwritten. It runs under the lock, so it must not wait for input. 0, or -1
// when n <= 0, the record cannot be read or the write fails.
int update_user(int n, const std::function<bool(UserRecord&)>& change);

// The number of the user that `text` names, or 0. The text is trimmed and cut
// to 63 characters. Digits only: that user number when the record exists and is
// not deleted. Otherwise a live user whose handle equals the text ignoring
// case; only when no handle matches, the first live user whose real name does,
// so a real name never captures another account's login.
int find_user(std::string_view text);

// The new-user defaults: the configured NewUserSL, NewUserTime and
// NewUserCredits, 24 lines, ANSI, the full-screen editor, the standard colours,
// a 7-day new-file scan, autoposts on and today as the first call date.
void new_user_defaults(UserRecord& record);

// Whether `name` may become a new handle: not empty after trimming, no '|'
// (it separates the fields of CALLERS.LOG), not digits only (that reads as a
// user number), and equal (ignoring case) to no live user's handle or real
// name.
bool handle_available(std::string_view name);

// Saves the record as a new user in the first deleted slot, or after the last
// record. Sets record.number and returns it; -1 when the handle is empty or the
// write fails.
int append_user(UserRecord& record);

// handle_available and append_user under one hold of the file lock, so two
// signups can never take the same handle. The number; 0 when the handle is not
// available; -1 when the write fails.
int append_user_if_available(UserRecord& record);

}  // namespace tarq
