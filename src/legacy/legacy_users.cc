#include "legacy/legacy_users.h"

#include <cstdint>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "users/passwords.h"
#include "users/signup.h"
#include "users/user_db.h"

namespace tarq {

namespace {

bool has_control_bytes(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127) return true;
  }
  return false;
}

// Whether the account that holds the name is this legacy user, brought over
// by an earlier run of the import.
bool imported_before(int number, const LegacyUser& u) {
  UserRecord existing;
  if (load_user(number, existing) != 0) return false;
  if (!equals_nocase(existing.handle, u.handle) || existing.real_name != u.real_name) return false;
  if (u.password.empty()) return existing.password_hash.empty() && existing.password.empty();
  return check_password(existing, u.password);
}

LegacyUserOutcome place(const LegacyUser& u, std::string_view trashcan, int& number) {
  if (has_control_bytes(u.handle)) return LegacyUserOutcome::NameNotAllowed;
  const int refusal = check_new_name(u.handle, trashcan);
  if (refusal == 302) return LegacyUserOutcome::NameNotAllowed;
  if (refusal == 303) {
    if (int holder = find_user(u.handle); holder > 0) {
      return imported_before(holder, u) ? LegacyUserOutcome::AlreadyHere : LegacyUserOutcome::NameInUse;
    }
    // Only the sysop's name is reserved here; the predecessor's sysop brings it along.
    if (!is_sysop_level(u.security_level) || !handle_available(u.handle)) return LegacyUserOutcome::NameInUse;
  }

  UserRecord r;
  new_user_defaults(r);
  r.handle = u.handle;
  r.real_name = u.real_name;
  r.security_level = u.security_level;
  if (is_sysop_level(u.security_level)) {
    r.daily_minutes = 999;
    r.access_flags = (1 << 26) - 1;
  }
  if (!u.password.empty() && !set_password(r, u.password)) return LegacyUserOutcome::WriteFailed;
  number = append_user(r);
  if (number <= 0) return LegacyUserOutcome::WriteFailed;
  return u.password.empty() ? LegacyUserOutcome::ImportedWithoutPassword : LegacyUserOutcome::Imported;
}

}  // namespace

LegacyUsersResult merge_legacy_users(const std::vector<LegacyUser>& users, std::string_view trashcan) {
  LegacyUsersResult result;
  UsersLock lock;
  for (const LegacyUser& u : users) {
    LegacyUserNote note;
    note.slot = u.slot;
    note.handle = u.handle;
    note.outcome = place(u, trashcan, note.number);
    if (note.outcome == LegacyUserOutcome::Imported || note.outcome == LegacyUserOutcome::ImportedWithoutPassword) {
      ++result.imported;
    } else if (note.outcome == LegacyUserOutcome::AlreadyHere) {
      ++result.already_here;
    }
    result.notes.push_back(std::move(note));
  }
  return result;
}

}  // namespace tarq
