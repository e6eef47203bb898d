#include "store/store_snapshot.h"

#include <fcntl.h>

#include <algorithm>

#include "core/platform/file_lock.h"
#include "store/record_store.h"
#include "store/store_files.h"

namespace tarq {

namespace {
constexpr int64_t kSnapshotBodyMax = 1 << 20;  // a file description is far smaller
}  // namespace

StoreSnapshot::StoreSnapshot(std::string_view name) {
  StoreReadHold hold(name);
  idx_ = open_fd(store_file(name, "IDX"), O_RDONLY);
  if (!idx_.valid()) return;
  bin_ = open_fd(store_file(name, "BIN"), O_RDONLY);
  bin_size_ = bin_.valid() ? fd_length(bin_.get()) : 0;
  const int64_t slots = whole_slots(fd_length(idx_.get()));
  count_ = static_cast<int>(slots);
}

int StoreSnapshot::read(int first, int n, std::vector<BaseRecord>& out) const {
  out.clear();
  if (!idx_.valid() || first < 1 || n <= 0 || first > count_) return 0;
  n = std::min(n, count_ - first + 1);
  std::string bytes(static_cast<size_t>(n) * kBaseRecordSize, '\0');
  const int64_t got = read_at(idx_.get(), bytes.data(), bytes.size(), slot_offset(first));
  const int whole = got < 0 ? 0 : static_cast<int>(got / static_cast<int64_t>(kBaseRecordSize));
  out.reserve(static_cast<size_t>(whole));
  for (int i = 0; i < whole; ++i)
    out.push_back(decode_base_record(reinterpret_cast<const unsigned char*>(bytes.data()) +
                                     static_cast<size_t>(i) * kBaseRecordSize));
  return whole;
}

std::string StoreSnapshot::body(const BaseRecord& rec) const {
  const int64_t length = rec.body_length;
  if (!bin_.valid() || length <= 0 || length > kSnapshotBodyMax ||
      static_cast<int64_t>(rec.body_offset) + length > bin_size_)
    return {};
  if (!bin_loaded_ && ++bodies_read_ > kBodiesBeforeWhole && bin_size_ <= kWholeBinMax) {
    bin_loaded_ = true;
    bin_whole_.assign(static_cast<size_t>(bin_size_), '\0');
    if (read_at(bin_.get(), bin_whole_.data(), bin_whole_.size(), 0) != bin_size_) bin_whole_.clear();
  }
  if (static_cast<int64_t>(bin_whole_.size()) == bin_size_ && bin_loaded_)
    return bin_whole_.substr(rec.body_offset, static_cast<size_t>(length));
  std::string body(static_cast<size_t>(length), '\0');
  if (read_at(bin_.get(), body.data(), body.size(), rec.body_offset) != length) return {};
  return body;
}

}  // namespace tarq
