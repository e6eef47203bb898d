#include "store/record_store.h"
#include "core/platform/clock.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "store/store_files.h"

namespace tarq {

namespace {

// A body longer than this is taken for a damaged record rather than read
// into memory.
constexpr int64_t kMaxBodyBytes = 64 * 1024 * 1024;

// Bisection over slots 1..count of an open NAME.IDX; numbers grow with the
// position. -1 when absent or a probe cannot be read.
int find_in(int fd, uint32_t number, BaseRecord* found) {
  int64_t lo = 1;
  int64_t hi = whole_slots(fd_length(fd));
  BaseRecord rec;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (!read_slot(fd, mid, &rec)) return -1;
    if (rec.number == number) {
      if (found) *found = rec;
      return static_cast<int>(mid);
    }
    if (rec.number < number) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

// Writes rec over the slot that holds `current`, keeping the number and the
// body location the store gave it, and counts the write for a running pack.
bool write_back(std::string_view name, int fd, int position, const BaseRecord& current, BaseRecord rec) {
  rec.number = current.number;
  rec.body_offset = current.body_offset;
  rec.body_length = current.body_length;
  if (!write_slot(fd, position, rec)) return false;
  seq_note_write(store_own_file(name, "SEQ"), static_cast<uint32_t>(position));
  return true;
}

}  // namespace

StoreLock::StoreLock(std::string_view name) : guard_(store_lock_key(name)) {}

int db_count(std::string_view name) {
  store_settle(name);
  return static_cast<int>(whole_slots(file_length(store_file(name, "IDX"))));
}

int db_read(std::string_view name, int position, BaseRecord& out) {
  if (position <= 0) return -1;
  StoreReadHold hold(name);
  UniqueFd fd = open_fd(store_file(name, "IDX"), O_RDONLY);
  if (!fd.valid() || !read_slot(fd.get(), position, &out)) return -1;
  return 0;
}

int db_write(std::string_view name, int position, const BaseRecord& rec) {
  if (position <= 0) return -1;
  FileLockGuard lock(store_lock_key(name));
  store_settle(name);
  UniqueFd fd = open_fd(store_file(name, "IDX"), O_RDWR);
  BaseRecord current;
  if (!fd.valid() || !read_slot(fd.get(), position, &current)) return -1;
  // A copy taken before a pack or another channel's change must not land on
  // a different record.
  if (current.number != rec.number) return -1;
  return write_back(name, fd.get(), position, current, rec) ? 0 : -1;
}

int db_update(std::string_view name, uint32_t number, const std::function<bool(BaseRecord&)>& change) {
  FileLockGuard lock(store_lock_key(name));
  store_settle(name);
  UniqueFd fd = open_fd(store_file(name, "IDX"), O_RDWR);
  if (!fd.valid()) return -1;
  BaseRecord current;
  int position = find_in(fd.get(), number, &current);
  if (position < 0) return -1;
  BaseRecord rec = current;
  if (!change(rec)) return position;
  return write_back(name, fd.get(), position, current, rec) ? position : -1;
}

int db_append(std::string_view name, BaseRecord& rec, std::string_view body) {
  FileLockGuard lock(store_lock_key(name));
  store_settle(name);
  UniqueFd idx = open_fd(store_file(name, "IDX"), O_RDWR | O_CREAT);
  if (!idx.valid()) return -1;
  int64_t length = fd_length(idx.get());
  if (length < 0) return -1;
  int64_t count = whole_slots(length);
  if (count >= INT32_MAX) return -1;
  // A partial record behind the last whole one is what an interrupted append
  // leaves; the new record goes on a slot boundary.
  if (length != count * static_cast<int64_t>(kBaseRecordSize) &&
      fd_truncate(idx.get(), count * static_cast<int64_t>(kBaseRecordSize)) != 0) {
    return -1;
  }

  // The next number follows both the last record and the highest number ever
  // given, which outlives a pack that removed the newest records.
  uint64_t last = 0;
  if (count > 0) {
    BaseRecord tail;
    if (!read_slot(idx.get(), count, &tail)) return -1;
    last = tail.number;
  }
  uint64_t next = std::max<uint64_t>(last, seq_read(store_own_file(name, "SEQ")).hwm) + 1;
  if (next > kMaxRecordNumber) return -1;

  BaseRecord out = rec;
  out.number = static_cast<uint32_t>(next);
  if (out.posted == 0) out.posted = now_seconds();
  out.body_offset = 0;
  out.body_length = 0;

  UniqueFd bin;
  int64_t body_at = 0;
  if (!body.empty()) {
    // A message whose text cannot be stored is not stored at all.
    if (body.size() > static_cast<size_t>(INT32_MAX)) return -1;
    bin = open_fd(store_file(name, "BIN"), O_RDWR | O_CREAT);
    if (!bin.valid()) return -1;
    body_at = fd_length(bin.get());
    if (body_at < 0 || body_at + static_cast<int64_t>(body.size()) > static_cast<int64_t>(UINT32_MAX)) return -1;
    if (write_at(bin.get(), body.data(), body.size(), body_at) != static_cast<int64_t>(body.size())) {
      fd_truncate(bin.get(), body_at);
      return -1;
    }
    out.body_offset = static_cast<uint32_t>(body_at);
    out.body_length = static_cast<int32_t>(body.size());
  }

  if (!write_slot(idx.get(), count + 1, out)) {
    fd_truncate(idx.get(), count * static_cast<int64_t>(kBaseRecordSize));
    if (bin.valid()) fd_truncate(bin.get(), body_at);
    return -1;
  }
  rec = out;
  return static_cast<int>(count + 1);
}

std::string db_body(std::string_view name, const BaseRecord& rec) {
  StoreReadHold hold(name);
  uint32_t offset = rec.body_offset;
  int64_t length = rec.body_length;
  if (rec.number != 0) {
    // The caller's copy may predate a pack that moved the body; the store's
    // own record says where it is now.
    UniqueFd idx = open_fd(store_file(name, "IDX"), O_RDONLY);
    BaseRecord current;
    if (!idx.valid() || find_in(idx.get(), rec.number, &current) < 0) return {};
    offset = current.body_offset;
    length = current.body_length;
  }
  if (length <= 0 || length > kMaxBodyBytes) return {};
  UniqueFd bin = open_fd(store_file(name, "BIN"), O_RDONLY);
  if (!bin.valid()) return {};
  int64_t size = fd_length(bin.get());
  if (size < 0 || static_cast<int64_t>(offset) + length > size) return {};
  std::string body(static_cast<size_t>(length), '\0');
  if (read_at(bin.get(), body.data(), body.size(), offset) != length) return {};
  return body;
}

int db_find(std::string_view name, uint32_t number) {
  StoreReadHold hold(name);
  UniqueFd fd = open_fd(store_file(name, "IDX"), O_RDONLY);
  if (!fd.valid()) return -1;
  return find_in(fd.get(), number, nullptr);
}

uint32_t db_pointer_get(std::string_view name, int user) {
  if (user <= 0) return 0;
  FileLockGuard lock(store_lock_key(name), LockMode::kRead);
  UniqueFd fd = open_fd(store_file(name, "PTR"), O_RDONLY);
  unsigned char word[4];
  if (!fd.valid() || read_at(fd.get(), word, 4, (static_cast<int64_t>(user) - 1) * 4) != 4) return 0;
  return word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
}

int db_pointer_set(std::string_view name, int user, uint32_t word) {
  if (user <= 0) return -1;
  FileLockGuard lock(store_lock_key(name));
  UniqueFd fd = open_fd(store_file(name, "PTR"), O_RDWR | O_CREAT);
  if (!fd.valid()) return -1;
  unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                            static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  // Writing past the end leaves the entries between reading as zero.
  return write_at(fd.get(), bytes, 4, (static_cast<int64_t>(user) - 1) * 4) == 4 ? 0 : -1;
}

}  // namespace tarq
