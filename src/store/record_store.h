#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/platform/file_lock.h"
#include "store/base_record.h"

namespace tarq {

// The record store behind every message, email, file and custom base. A store
// NAME is NAME.IDX (BaseRecords in the order added), NAME.BIN (bodies) and
// NAME.PTR (one 4-byte last-read word per user) in the Database folder; a
// NAME that is an absolute path is used as it is. Existing files are found
// ignoring case, new ones are created upper-case. Positions are 1-based slots
// of NAME.IDX; numbers are stable identifiers that a pack never changes or
// hands out again. Every operation opens and closes its files; file work is
// done under the file lock, so threads and processes may share a store.

// The lock of one store (its files and side files), for a caller that reads
// and writes the store across several operations, such as a pointer read and
// set again. The store's operations take it again inside. Each store has its
// own lock: while holding it, take no other store's (nor USERS.DAT's).
class StoreLock {
 public:
  explicit StoreLock(std::string_view name);

 private:
  FileLockGuard guard_;
};

// Stores the system keeps beside the configured bases; what their packs purge
// is decided by the subsystems that own them.
inline constexpr const char* kEmailStore = "EMAIL";
inline constexpr const char* kNewUploadsStore = "NEWUPLDS";

// Last-read pointers hold the number in bits 0-30, so numbers stop here.
inline constexpr uint32_t kMaxRecordNumber = 0x7fffffff;
inline constexpr uint32_t kPointerNumberMask = 0x7fffffff;
inline constexpr uint32_t kPointerExcluded = 0x80000000;  // left out of the new scan

// Record slots (whole records only); 0 when NAME.IDX is missing. No lock.
int db_count(std::string_view name);

// 0, or -1 when position <= 0, the file is missing or the slot is not whole.
int db_read(std::string_view name, int position, BaseRecord& out);

// Writes a record back into its slot: 0, or -1 when position <= 0, the file
// is missing, the write fails, or the slot no longer holds a record of the
// same number (a copy made before another channel's pack or change). The
// body location of the slot is kept; db_write never moves a body.
int db_write(std::string_view name, int position, const BaseRecord& rec);

// Read-modify-write of the record with that number under one hold of the
// lock. `change` edits the record and returns false to leave it unwritten; it
// runs under the file lock, so it must not wait for input. Returns the
// record's position, or -1 when there is no such record or a write fails.
int db_update(std::string_view name, uint32_t number,
              const std::function<bool(BaseRecord&)>& change);

// Appends the record and its body (none when empty). Sets number, posted
// (when 0), body_offset and body_length in rec. Returns the new position, or
// -1 when nothing was stored: the index or body cannot be written, or the
// numbers are used up.
int db_append(std::string_view name, BaseRecord& rec, std::string_view body = {});

// The body of a record, found again by its number (a pack may have moved it
// since rec was read). Empty when there is none, the record is gone, or its
// offset and length do not lie within NAME.BIN.
std::string db_body(std::string_view name, const BaseRecord& rec);

// The position of the record with that number, or -1.
int db_find(std::string_view name, uint32_t number);

// The user's last-read word (bit 31 included); 0 when user <= 0, the file is
// missing or the entry lies beyond its end.
uint32_t db_pointer_get(std::string_view name, int user);
// Stores the word, creating or extending NAME.PTR (new entries read 0).
// 0, or -1 when user <= 0 or the write fails.
int db_pointer_set(std::string_view name, int user, uint32_t word);

// What a finished pack did: the records the store held and those it kept.
struct PackResult {
  int64_t before = 0;
  int64_t kept = 0;
};

// What a pack drops besides deleted records. The store's owner decides: a
// base keeps its newest records, the mail store expires by age and deletes
// the attachments of what it drops.
struct PackRules {
  // Asked about each live record that is not permanent, in position order,
  // outside the file lock; true drops it. Null: no record expires.
  std::function<bool(const BaseRecord&)> expired;
  // Of the live records left, at most this many stay: the oldest
  // non-permanent ones go first, permanent ones count but stay. <= 0: no limit.
  int max_live = 0;
  // Called after the commit with the file_name of the dropped records
  // (deleted, expired or over the limit), once per name, in position order;
  // names that a kept record also holds (bare names compared ignoring case)
  // and names with no bare part are left out. Null: names are not collected.
  std::function<void(const std::string& file_name)> release_file;
  // Filled when the pack committed (an empty store: both 0). Null: not wanted.
  PackResult* result = nullptr;
};

// Purges and compacts the store: deleted records always go, the others as
// `rules` say (a permanent record only when deleted). Bodies are copied
// outside the file lock and the new files are swapped in under it; killed at
// any moment, the store is left with either all of its old or all of its new
// contents. 0 when packed (or empty), -1 when it was left unchanged (an
// error, or a newer pack took over).
int db_pack(std::string_view name, const PackRules& rules);
// A base's pack: at most max_live live records stay (<= 0: no limit).
int db_pack(std::string_view name, int max_live, PackResult* result = nullptr);

// Test hook: called before each file write, sync, rename and delete a pack
// makes, and after each read of slots it checks under the lock later, with a
// running step number from 1. Null switches it off.
using PackProbe = void (*)(int step);
void db_set_pack_probe(PackProbe probe);

}  // namespace tarq
