#pragma once

// Internals of the record store shared by record_store.cc and store_pack.cc:
// the paths of a store, its side file NAME.SEQ and the completion of a pack
// that was interrupted after its commit marker.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "store/base_record.h"

namespace tarq {

// An existing NAME.ext found ignoring case, else the upper-case path to create.
std::string store_file(std::string_view name, const char* ext);
// The key of the store's file lock: its stem path, so every name that
// reaches the same files takes the same lock.
std::string store_lock_key(std::string_view name);
// Files only the store itself creates (NAME.SEQ, NAME.PAK): the exact path.
std::string store_own_file(std::string_view name, const char* ext);

// NAME.SEQ holds what must outlive NAME.IDX across packs without changing its
// format for other readers: the highest number ever handed out (a pack that
// drops the newest records keeps it), the epoch of the newest pack (an older
// pack that sees a newer one gives up), and a count of in-place writes with
// a ring of their positions (a pack copying outside the lock re-copies the
// slots written meanwhile).
inline constexpr size_t kSeqRing = 256;
struct StoreSeq {
  uint32_t hwm = 0;
  uint32_t epoch = 0;
  uint64_t gen = 0;
  std::array<uint32_t, kSeqRing> ring{};  // position written at gen g is ring[g % kSeqRing]
  bool ring_valid = false;                // false: the ring could not be read
};

// The state, or zeros when the file is missing or damaged. Lock held.
StoreSeq seq_read(const std::string& path);
// Writes hwm, epoch and gen (not the ring). 0 or -1. Lock held.
int seq_write_header(const std::string& path, const StoreSeq& seq);
// Counts an in-place write of a slot. Lock held.
void seq_note_write(const std::string& path, uint32_t position);

// Completes a committed pack whose renames were cut short. Lock held.
void store_recover(std::string_view name);
// Runs store_recover (under the lock) only when a commit marker exists; one
// stat otherwise. Writes call it before they touch the files, as does
// db_count (which takes no lock); reads under the lock use StoreReadHold.
void store_settle(std::string_view name);

// A hold of the store's lock for an operation that only reads its files.
// A commit marker found under the hold is finished first, with the hold let
// go: settling writes, which a read hold must not. Inside this thread's write
// hold of the store it nests in that hold.
class StoreReadHold {
 public:
  explicit StoreReadHold(std::string_view name);

 private:
  std::optional<FileLockGuard> guard_;
};

// Slot helpers on an open NAME.IDX.
inline int64_t slot_offset(int64_t position) { return (position - 1) * static_cast<int64_t>(kBaseRecordSize); }
bool read_slot(int fd, int64_t position, BaseRecord* out);
bool write_slot(int fd, int64_t position, const BaseRecord& rec);
// Whole record slots of a file of that length, at most INT32_MAX.
int64_t whole_slots(int64_t length);

// Calls the pack probe, when one is set.
void pack_probe_step();

}  // namespace tarq
