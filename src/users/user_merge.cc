#include "users/user_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "users/user_db.h"

namespace tarq {

namespace {

// Counters a session adds to; two holders' additions both count.
constexpr int32_t UserRecord::*kCounters[] = {
    &UserRecord::calls,         &UserRecord::total_minutes, &UserRecord::minutes_today,
    &UserRecord::files_downloaded, &UserRecord::kb_downloaded, &UserRecord::files_uploaded,
    &UserRecord::kb_uploaded,   &UserRecord::emails_sent,   &UserRecord::posts,
    &UserRecord::credits,       &UserRecord::time_bank,     &UserRecord::ld_minutes,
};
// Words of independent bits.
constexpr int32_t UserRecord::*kBitWords[] = {&UserRecord::access_flags, &UserRecord::flags};

bool is_one_of(int32_t UserRecord::*m, std::span<int32_t UserRecord::* const> list) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

int32_t add_clamped(int32_t value, int64_t delta) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + delta, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool is_password_field(std::string UserRecord::*m) {
  return m == &UserRecord::password || m == &UserRecord::password_hash;
}

// Bytes of the record that the merge above handles field by field; the rest
// (fields without a name here yet, in the reserved area) are merged byte by
// byte.
std::array<bool, kUserRecordSize> named_bytes() {
  std::array<bool, kUserRecordSize> named{};
  auto mark = [&](size_t offset, size_t width) {
    for (size_t i = offset; i < offset + width && i < kUserRecordSize; ++i) named[i] = true;
  };
  for (const UserTextField& f : user_text_fields()) mark(f.offset, f.width);
  for (const UserIntField& f : user_int_fields()) mark(f.offset, 4);
  mark(kUserExtraOffset, kUserExtraCount * kExtraWidth);
  mark(kUserColorsOffset, kUserColorCount);
  mark(kUserLastNewScanOffset, 4);
  mark(kPasswordFlagsOffset, 4);
  return named;
}

}  // namespace

void merge_user_changes(const UserRecord& base, const UserRecord& mine, UserRecord& onto) {
  for (const UserTextField& f : user_text_fields()) {
    if (is_password_field(f.member)) continue;
    if (mine.*(f.member) != base.*(f.member)) onto.*(f.member) = mine.*(f.member);
  }
  if (mine.password != base.password || mine.password_hash != base.password_hash ||
      mine.must_change_password != base.must_change_password) {
    onto.password = mine.password;
    onto.password_hash = mine.password_hash;
    onto.must_change_password = mine.must_change_password;
  }
  for (const UserIntField& f : user_int_fields()) {
    const auto m = f.member;
    if (m == &UserRecord::number) continue;
    if (is_one_of(m, kCounters)) {
      onto.*m = add_clamped(onto.*m, int64_t{mine.*m} - int64_t{base.*m});
    } else if (is_one_of(m, kBitWords)) {
      const uint32_t changed = static_cast<uint32_t>(mine.*m ^ base.*m);
      onto.*m = static_cast<int32_t>((static_cast<uint32_t>(onto.*m) & ~changed) |
                                     (static_cast<uint32_t>(mine.*m) & changed));
    } else if (mine.*m != base.*m) {
      onto.*m = mine.*m;
    }
  }
  onto.minutes_today = std::max(onto.minutes_today, 0);
  for (size_t i = 0; i < kUserExtraCount; ++i)
    if (mine.extra[i] != base.extra[i]) onto.extra[i] = mine.extra[i];
  if (mine.colors != base.colors) onto.colors = mine.colors;
  if (mine.last_new_scan != base.last_new_scan) onto.last_new_scan = mine.last_new_scan;

  static const std::array<bool, kUserRecordSize> named = named_bytes();
  const UserRecordBytes b = encode_user(base), m = encode_user(mine);
  UserRecordBytes o = encode_user(onto);
  bool any = false;
  for (size_t i = 0; i < kUserRecordSize; ++i) {
    if (!named[i] && m[i] != b[i]) {
      o[i] = m[i];
      any = true;
    }
  }
  if (any) {
    const int32_t number = onto.number;
    onto = decode_user(o);
    onto.number = number;
  }
}

int save_user_changes(UserRecord& base, UserRecord& mine) {
  if (mine.number <= 0) return -1;
  UserRecord written;
  bool same_account = true;
  int rc = update_user(mine.number, [&](UserRecord& disk) {
    // A deleted account, or a new one in its reused slot, gets nothing of
    // the old holder's.
    if (disk.handle.empty() || disk.first_call_date != base.first_call_date) {
      same_account = false;
      return false;
    }
    merge_user_changes(base, mine, disk);
    written = disk;
    return true;
  });
  if (rc != 0 || !same_account) return -1;
  base = written;
  mine = written;
  return 0;
}

}  // namespace tarq
