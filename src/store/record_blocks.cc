#include "store/record_blocks.h"

#include <fcntl.h>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "store/store_files.h"

namespace tarq {

void read_record_block(std::string_view store, int first, int count, std::vector<BaseRecord>& out) {
  out.clear();
  if (first < 1 || count <= 0) return;
  std::vector<unsigned char> bytes(static_cast<size_t>(count) * kBaseRecordSize);
  int64_t got;
  {
    StoreReadHold hold(store);
    UniqueFd fd = open_fd(store_file(store, "IDX"), O_RDONLY);
    if (!fd.valid()) return;
    got = read_at(fd.get(), bytes.data(), bytes.size(), slot_offset(first));
  }
  for (int64_t at = 0; at + static_cast<int64_t>(kBaseRecordSize) <= got;
       at += static_cast<int64_t>(kBaseRecordSize))
    out.push_back(decode_base_record(bytes.data() + at));
}

}  // namespace tarq
