#include "users/user_index.h"

#include <algorithm>
#include <cstring>

#include "core/util/strings.h"
#include "store/user_record.h"

namespace tarq {

namespace {

constexpr size_t kIndexChunk = 256;  // records per read while building

}  // namespace

uint64_t user_name_hash(std::string_view name) {
  if (name.empty()) return 0;
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : name) h = (h ^ static_cast<unsigned char>(upper_char(c))) * 1099511628211ull;
  return h == 0 ? 1 : h;
}

bool UserIndex::current(const std::string& path, const FileVersion& version) const {
  return valid_ && path == path_ && version == version_;
}

void UserIndex::clear() {
  valid_ = false;
  path_.clear();
  version_ = FileVersion{};
  slots_.clear();
  handles_.clear();
  real_names_.clear();
  free_.clear();
}

bool UserIndex::rebuild(const std::string& path, int fd) {
  clear();
  FileVersion version = fd_version(fd);
  if (version.size < 0) return false;
  const int64_t count = version.size / static_cast<int64_t>(kUserRecordSize);
  slots_.resize(static_cast<size_t>(count));
  std::vector<uint8_t> buf(kIndexChunk * kUserRecordSize);
  for (int64_t first = 0; first < count;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kIndexChunk, count - first));
    int64_t got = read_at(fd, buf.data(), want * kUserRecordSize, first * static_cast<int64_t>(kUserRecordSize));
    if (got != static_cast<int64_t>(want * kUserRecordSize)) {
      clear();
      return false;
    }
    for (size_t i = 0; i < want; ++i) {
      const uint8_t* rec = buf.data() + i * kUserRecordSize;
      int n = static_cast<int>(first + static_cast<int64_t>(i) + 1);
      uint64_t h = user_name_hash(record_handle(rec));
      Slot& s = slots_[static_cast<size_t>(n - 1)];
      if (h == 0) {
        free_.insert(n);
        continue;
      }
      s.handle = h;
      s.real_name = user_name_hash(record_real_name(rec));
      handles_.emplace_back(s.handle, n);
      if (s.real_name != 0) real_names_.emplace_back(s.real_name, n);
    }
    first += static_cast<int64_t>(want);
  }
  std::sort(handles_.begin(), handles_.end());
  std::sort(real_names_.begin(), real_names_.end());
  path_ = path;
  version_ = version;
  valid_ = true;
  return true;
}

void UserIndex::add(std::vector<Entry>& list, uint64_t hash, int n) {
  if (hash == 0) return;
  Entry e{hash, n};
  list.insert(std::lower_bound(list.begin(), list.end(), e), e);
}

void UserIndex::remove(std::vector<Entry>& list, uint64_t hash, int n) {
  if (hash == 0) return;
  Entry e{hash, n};
  auto it = std::lower_bound(list.begin(), list.end(), e);
  if (it != list.end() && *it == e) list.erase(it);
}

void UserIndex::set_slot(int n, const uint8_t* record) {
  if (static_cast<size_t>(n) > slots_.size()) {
    for (int k = static_cast<int>(slots_.size()) + 1; k < n; ++k) free_.insert(k);
    slots_.resize(static_cast<size_t>(n));
  }
  Slot& s = slots_[static_cast<size_t>(n - 1)];
  remove(handles_, s.handle, n);
  remove(real_names_, s.real_name, n);
  s.handle = user_name_hash(record_handle(record));
  s.real_name = s.handle == 0 ? 0 : user_name_hash(record_real_name(record));
  add(handles_, s.handle, n);
  add(real_names_, s.real_name, n);
  if (s.handle == 0) {
    free_.insert(n);
  } else {
    free_.erase(n);
  }
}

void UserIndex::note_write(int n, const uint8_t* record, const FileVersion& version) {
  if (!valid_ || n <= 0) return;
  set_slot(n, record);
  version_ = version;
}

std::vector<int> UserIndex::lookup(const std::vector<Entry>& list, std::string_view name) const {
  std::vector<int> out;
  uint64_t h = user_name_hash(name);
  if (h == 0) return out;
  for (auto it = std::lower_bound(list.begin(), list.end(), Entry{h, 0}); it != list.end() && it->first == h; ++it)
    out.push_back(it->second);
  return out;
}

std::vector<int> UserIndex::by_handle(std::string_view name) const { return lookup(handles_, name); }
std::vector<int> UserIndex::by_real_name(std::string_view name) const { return lookup(real_names_, name); }

int UserIndex::first_free() const { return free_.empty() ? 0 : *free_.begin(); }

}  // namespace tarq
