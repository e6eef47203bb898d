#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {

// The in-memory index of USERS.DAT behind find_user, the handle check of a
// signup and the choice of a free slot: for each name (handle or real name,
// compared ignoring case) the user numbers that may carry it, found without
// reading the file. It holds hashes, not names, so callers confirm a
// candidate against the record itself. It is kept in step with the file
// version it was built from: every write through user_db updates it and
// leaves a new version (fd_touch_after); a file of any other version (another
// program wrote it, or it is another board's file) is read again whole.
// Only user_db uses it, and only under the USERS.DAT lock.
class UserIndex {
 public:
  // True when the index describes `path` at `version`.
  bool current(const std::string& path, const FileVersion& version) const;

  // Builds the index from the file open as fd. False when it cannot be read
  // (the index is then empty and not current).
  bool rebuild(const std::string& path, int fd);

  // After record n was written as `record` (its 1244 bytes) and the file
  // left at `version`: moves n to its new names.
  void note_write(int n, const uint8_t* record, const FileVersion& version);

  // Numbers whose handle (real name) hashes like `name`, ascending; live
  // users only.
  std::vector<int> by_handle(std::string_view name) const;
  std::vector<int> by_real_name(std::string_view name) const;

  // The first deleted slot, or 0 when there is none.
  int first_free() const;
  // Whole records the index knows.
  int count() const { return static_cast<int>(slots_.size()); }

  void clear();

 private:
  using Entry = std::pair<uint64_t, int32_t>;  // name hash, user number; sorted
  struct Slot {
    uint64_t handle = 0;  // 0: deleted
    uint64_t real_name = 0;
  };
  void add(std::vector<Entry>& list, uint64_t hash, int n);
  void remove(std::vector<Entry>& list, uint64_t hash, int n);
  std::vector<int> lookup(const std::vector<Entry>& list, std::string_view name) const;
  void set_slot(int n, const uint8_t* record);

  std::string path_;
  FileVersion version_;
  bool valid_ = false;
  std::vector<Slot> slots_;  // by number - 1
  std::vector<Entry> handles_;
  std::vector<Entry> real_names_;
  std::set<int> free_;
};

// The hash the index files a name under: case folded as equals_nocase
// compares; never 0 for a non-empty name, 0 for an empty one.
uint64_t user_name_hash(std::string_view name);

}  // namespace tarq
