#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"
#include "store/base_record.h"

namespace tarq {

// A store as it stood at one moment, for scans that read every record (file
// listings, searches, the duplicate test). NAME.IDX and NAME.BIN are opened
// together under the store's lock, so the pair belongs to one state: a pack
// meanwhile swaps in new files but the open ones keep the old contents, and
// a record's body offset always points into its own NAME.BIN. Records
// appended after opening may or may not be seen. Reads take no lock.
class StoreSnapshot {
 public:
  explicit StoreSnapshot(std::string_view name);

  // Whole record slots when opened (0 when the store is missing).
  int count() const { return count_; }
  // Reads up to n records from position first (1-based) into out (replaced).
  // The number read; fewer at the end.
  int read(int first, int n, std::vector<BaseRecord>& out) const;
  // The body of a record read from this snapshot; empty when it has none or
  // it does not lie within NAME.BIN.
  std::string body(const BaseRecord& rec) const;

  // Calls visit(position, record) for every record in order, reading in
  // blocks; visit returns true to stop. True when stopped.
  template <class Visit>
  bool each(Visit visit) const {
    std::vector<BaseRecord> block;
    for (int first = 1; first <= count_; first += kBlock) {
      const int got = read(first, kBlock, block);
      for (int i = 0; i < got; ++i)
        if (visit(first + i, block[static_cast<size_t>(i)])) return true;
      if (got < kBlock) break;
    }
    return false;
  }

 private:
  static constexpr int kBlock = 1024;
  UniqueFd idx_;
  UniqueFd bin_;
  int64_t bin_size_ = 0;
  int count_ = 0;
  // NAME.BIN read whole once a scan has asked for many bodies, when it is
  // small enough: a search then reads the bodies in one go, not one read
  // each, while a page of a listing reads only its own.
  static constexpr int64_t kWholeBinMax = 16 << 20;
  static constexpr int kBodiesBeforeWhole = 64;
  mutable int bodies_read_ = 0;
  mutable std::string bin_whole_;
  mutable bool bin_loaded_ = false;
};

}  // namespace tarq
