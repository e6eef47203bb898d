#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/base_record.h"

namespace tarq {

// EMAIL.UNR beside the mail store: the number of unread mails per addressee,
// so the logon's new-mail count reads one entry instead of the whole store.
//
// Layout (little-endian): "TQUR", version 1, then the stamp of the store the
// counts belong to (whole IDX slots, number of the last record, pack epoch
// and in-place write count of EMAIL.SEQ), the number of table entries, and a
// 32-bit count per user number from 0. Every change below is made under the
// file lock together with the store change. Any change of the store that did
// not come through here (a pack, another program, a damaged or short file)
// leaves the stamp behind, and the next count rebuilds the file from the store.

// Users above this number are not kept in the table; they are counted by a
// scan of the store.
inline constexpr int kUnreadIndexMaxUser = 1 << 20;

// True when the record counts as unread mail of its to_user.
bool counts_as_unread(const BaseRecord& rec);

// db_append to EMAIL plus the index. The position, or -1 (nothing stored).
int email_append(BaseRecord& rec, std::string_view body);

// db_update of EMAIL plus the index: the read and deleted flags may change.
// The record's position, or -1.
int email_update(uint32_t number, const std::function<bool(BaseRecord&)>& change);

// Unread mails of `user` (neither deleted nor read, to_user == user).
int unread_email_count(int user);

// Rewrites EMAIL.UNR from the store. 0, or -1 when it cannot be written.
int rebuild_unread_index();

// Every whole record of EMAIL with its position, read in one pass.
struct EmailSlot {
  int position = 0;
  BaseRecord rec;
};
std::vector<EmailSlot> load_email_records();
// Calls `each` with every whole record of EMAIL in store order, reading the
// index in blocks. Without the file lock: mail added meanwhile may be missed.
void for_each_email(const std::function<void(int position, const BaseRecord& rec)>& each);

// The path of EMAIL.UNR.
std::string unread_index_path();

}  // namespace tarq
