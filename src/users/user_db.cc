#include "users/user_db.h"
#include "core/platform/clock.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "users/user_index.h"

namespace tarq {

namespace {

constexpr const char* kUsersFileName = "USERS.DAT";
constexpr unsigned kUsersFileMode = 0600;  // holds password hashes
constexpr int64_t kRecordSize = static_cast<int64_t>(kUserRecordSize);
constexpr size_t kFindTextMax = 63;
constexpr size_t kNamesBytes = 86;  // number, handle and real name

// The names of the file open now; only touched under the USERS.DAT lock.
UserIndex g_index;

int64_t record_offset(int n) { return (static_cast<int64_t>(n) - 1) * kRecordSize; }

// Whole records in a file of `length` bytes, kept within int user numbers.
int whole_records(int64_t length) {
  if (length <= 0) return 0;
  int64_t n = length / kRecordSize;
  return n >= INT_MAX ? INT_MAX - 1 : static_cast<int>(n);
}

// Opened USERS.DAT. `missing` tells a file that is not there (no users) from
// one that cannot be opened (an error).
struct UsersFile {
  UniqueFd fd;
  std::string path;
  int64_t length = 0;
  bool missing = false;
};

UsersFile open_users(bool for_write) {
  UsersFile f;
  f.path = users_file_path();
  if (is_directory(f.path)) return f;
  f.fd = for_write ? open_fd(f.path, O_RDWR | O_CREAT, kUsersFileMode) : open_fd(f.path, O_RDONLY);
  if (!f.fd.valid()) {
    f.missing = !for_write && errno == ENOENT;
    return f;
  }
  f.length = fd_length(f.fd.get());
  if (f.length < 0) f.fd.reset();
  return f;
}


// The index made current for the open file; null when the file cannot be read.
const UserIndex* synced_index(const UsersFile& f) {
  if (g_index.current(f.path, fd_version(f.fd.get()))) return &g_index;
  return g_index.rebuild(f.path, f.fd.get()) ? &g_index : nullptr;
}

// The first of `candidates` whose record (read again) has a live handle and
// a field that `match` accepts; 0 when none.
template <typename Match>
int confirm(const UsersFile& f, const std::vector<int>& candidates, Match match) {
  uint8_t head[kNamesBytes];
  for (int n : candidates) {
    if (read_at(f.fd.get(), head, sizeof head, record_offset(n)) != static_cast<int64_t>(sizeof head)) continue;
    if (!record_handle(head).empty() && match(head)) return n;
  }
  return 0;
}

int by_handle(const UsersFile& f, const UserIndex& index, std::string_view name) {
  return confirm(f, index.by_handle(name), [&](const uint8_t* rec) { return equals_nocase(record_handle(rec), name); });
}

int by_real_name(const UsersFile& f, const UserIndex& index, std::string_view name) {
  return confirm(f, index.by_real_name(name),
                 [&](const uint8_t* rec) { return equals_nocase(record_real_name(rec), name); });
}

// A number when text is digits only, -1 when it is not; 0 for a number too
// large to be a user.
int digits_number(std::string_view text) {
  if (text.empty()) return -1;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    if (n <= INT_MAX) n = n * 10 + (c - '0');
  }
  return n > INT_MAX ? 0 : static_cast<int>(n);
}

// Writes the record and leaves the file at a new version; the index follows
// when it described the file before the write (else the next lookup reads
// the file again).
bool write_record(const UsersFile& f, const UserRecord& record) {
  const FileVersion before = fd_version(f.fd.get());
  const bool indexed = g_index.current(f.path, before);
  UserRecordBytes bytes = encode_user(record);
  if (write_at(f.fd.get(), bytes.data(), bytes.size(), record_offset(record.number)) !=
      static_cast<int64_t>(bytes.size())) {
    g_index.clear();
    return false;
  }
  fd_touch_after(f.fd.get(), before.mtime_ns);
  if (indexed) {
    g_index.note_write(record.number, bytes.data(), fd_version(f.fd.get()));
  } else {
    g_index.clear();
  }
  return true;
}

// Before writing at the slot after the last whole record, a trailing partial
// record is cut off so it can never end up inside a user.
bool cut_partial_tail(const UsersFile& f) {
  int64_t whole = static_cast<int64_t>(whole_records(f.length)) * kRecordSize;
  return f.length == whole || fd_truncate(f.fd.get(), whole) == 0;
}

}  // namespace

UsersLock::UsersLock() : guard_(join_path(cfg().Data, kUsersFileName)) {}

std::string users_file_path() {
  std::string path = join_path(cfg().Data, kUsersFileName);
  if (auto found = resolve_case(path)) return *found;
  return path;
}

int user_count() {
  UsersLock lock;
  UsersFile f = open_users(false);
  if (!f.fd.valid()) return f.missing ? 0 : -1;
  return whole_records(f.length);
}

int load_user(int n, UserRecord& record) {
  if (n <= 0) return -1;
  UsersLock lock;
  UsersFile f = open_users(false);
  if (!f.fd.valid()) return -1;
  UserRecordBytes bytes;
  if (read_at(f.fd.get(), bytes.data(), bytes.size(), record_offset(n)) !=
      static_cast<int64_t>(bytes.size()))
    return -1;
  record = decode_user(bytes);
  record.number = n;
  return 0;
}

int save_user(const UserRecord& record) {
  if (record.number <= 0) return -1;
  UsersLock lock;
  UsersFile f = open_users(true);
  if (!f.fd.valid()) return -1;
  int count = whole_records(f.length);
  if (record.number > count + 1) return -1;
  if (record.number == count + 1 && !cut_partial_tail(f)) return -1;
  return write_record(f, record) ? 0 : -1;
}

int update_user(int n, const std::function<bool(UserRecord&)>& change) {
  if (n <= 0) return -1;
  UsersLock lock;
  UserRecord record;
  if (load_user(n, record) != 0) return -1;
  if (!change(record)) return 0;
  record.number = n;
  return save_user(record);
}

int find_user(std::string_view text) {
  std::string_view t = trim(text);
  t = t.substr(0, kFindTextMax);
  if (t.empty()) return 0;
  UsersLock lock;
  UsersFile f = open_users(false);
  if (!f.fd.valid()) return 0;

  int n = digits_number(t);
  if (n >= 0) {
    if (n < 1 || n > whole_records(f.length)) return 0;
    uint8_t head[4 + kHandleWidth];
    if (read_at(f.fd.get(), head, sizeof head, record_offset(n)) != sizeof head) return 0;
    return record_handle(head).empty() ? 0 : n;
  }

  const UserIndex* index = synced_index(f);
  if (!index) return 0;
  if (int found = by_handle(f, *index, t)) return found;
  return by_real_name(f, *index, t);
}

void new_user_defaults(UserRecord& record) {
  const Config& c = cfg();
  record = UserRecord{};
  record.security_level = c.NewUserSL;
  record.daily_minutes = c.NewUserTime;
  record.credits = c.NewUserCredits;
  record.page_length = 24;
  record.video_mode = 1;
  record.flags = kUserFlagFullScreenEditor;
  record.colors = {1, 2, 0, 7, 4, 12, 4};
  record.new_scan_days = 7;
  record.auto_posts = 1;
  record.first_call_date = today_yyyymmdd();
}

bool handle_available(std::string_view name) {
  std::string_view t = trim(name);
  if (t.empty() || t.find('|') != std::string_view::npos || digits_number(t) >= 0) return false;
  // What the record would hold, as a login would type it.
  std::string stored(trim(cut(t, kHandleWidth)));
  UsersLock lock;
  UsersFile f = open_users(false);
  if (!f.fd.valid()) return f.missing;
  const UserIndex* index = synced_index(f);
  if (!index) return false;
  return by_handle(f, *index, stored) == 0 && by_real_name(f, *index, stored) == 0;
}

int append_user(UserRecord& record) {
  if (trim(record.handle).empty()) return -1;
  UsersLock lock;
  UsersFile f = open_users(true);
  if (!f.fd.valid()) return -1;
  const UserIndex* index = synced_index(f);
  if (!index) return -1;
  int n = index->first_free();
  if (n == 0) {
    n = whole_records(f.length) + 1;
    if (!cut_partial_tail(f)) return -1;
  }
  int old_number = record.number;
  record.number = n;
  if (!write_record(f, record)) {
    record.number = old_number;
    return -1;
  }
  return n;
}

int append_user_if_available(UserRecord& record) {
  UsersLock lock;
  if (!handle_available(record.handle)) return 0;
  return append_user(record);
}

}  // namespace tarq
