#include "core/platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <ctime>

#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr size_t kCopyBlock = 16 * 1024;

// The folder that holds path, for fsync and temporary files ("." when none).
std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes all of buf at the descriptor's current position. false on error.
bool write_all(int fd, const char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, buf, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    buf += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes a folder's entries so that a rename in it survives a crash.
void sync_folder(const std::string& folder) {
  UniqueFd dir = open_fd(folder, O_RDONLY | O_DIRECTORY);
  if (dir.valid()) ::fsync(dir.get());
}

// Creates a uniquely named empty file beside path (same folder, so a later
// rename stays on one file system). Fills tmp_path; invalid fd on failure.
UniqueFd make_temp_beside(const std::string& path, std::string* tmp_path) {
  std::string templ = path + ".new.XXXXXX";
  int fd;
  do {
    fd = ::mkostemp(templ.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) *tmp_path = templ;
  return UniqueFd(fd);
}

// Copies the open source into a fresh temporary file beside `to`, fsyncs it
// and renames it over `to`. Used when a rename cannot cross file systems.
int copy_over(int src_fd, unsigned mode, const std::string& to) {
  std::string tmp;
  UniqueFd out = make_temp_beside(to, &tmp);
  if (!out.valid()) return -1;
  bool ok = ::fchmod(out.get(), mode & 07777) == 0;
  std::string block(kCopyBlock, '\0');
  int64_t offset = 0;
  while (ok) {
    int64_t n = read_at(src_fd, block.data(), block.size(), offset);
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = write_all(out.get(), block.data(), static_cast<size_t>(n));
    offset += n;
  }
  ok = ok && ::fsync(out.get()) == 0;
  ok = ::close(out.release()) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), to.c_str()) == 0) {
    sync_folder(folder_of(to));
    return 0;
  }
  ::unlink(tmp.c_str());
  return -1;
}

// The entry of folder whose name equals want ignoring case, or "" when none.
// (The caller has already tried the exact name.) Among several case-variants
// the lowest name is taken so the choice does not depend on directory order.
// When need_folder is set, only folders qualify. Reads names only: a stat per
// entry would make every lookup in a large folder slow.
std::string match_entry(const std::string& folder, const std::string& want, bool need_folder) {
  std::string best;
  UniqueFd fd = open_fd(folder, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) return best;
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return best;
  fd.release();  // now owned by dir
  while (struct dirent* d = ::readdir(dir)) {
    std::string_view name = d->d_name;
    if (name.size() != want.size() || !equals_nocase(name, want)) continue;
    if (!best.empty() && name >= best) continue;
    if (need_folder) {
      struct stat st;
      if (::fstatat(::dirfd(dir), d->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    best = name;
  }
  ::closedir(dir);
  return best;
}

// Below this depth make_private stops: a folder nested so deep is no board's.
constexpr int kMaxPrivateDepth = 32;

// Drops the group and other bits of the entry `name` of the open folder `dir`
// when it is a folder or a regular file, descending into folders. `st` is the
// entry's status (links not followed below the top).
void make_entry_private(int dir, const char* name, const struct stat& st, int depth, PrivateCount& count) {
  const mode_t mode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    if ((mode & 077) != 0 && ::fchmodat(dir, name, mode & ~mode_t{077}, 0) == 0) ++count.files;
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;  // links, sockets, devices: left alone
  int fd;
  do {
    // The configured folder itself may be a link the sysop made; below it
    // nothing is followed.
    fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  UniqueFd folder(fd);
  if ((mode & 077) != 0 && ::fchmod(folder.get(), mode & ~mode_t{077}) == 0) ++count.folders;
  if (depth >= kMaxPrivateDepth) return;
  DIR* listing = ::fdopendir(folder.get());
  if (!listing) return;
  folder.release();  // now owned by listing
  while (struct dirent* d = ::readdir(listing)) {
    std::string_view entry = d->d_name;
    if (entry == "." || entry == "..") continue;
    struct stat est;
    if (::fstatat(::dirfd(listing), d->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
    make_entry_private(::dirfd(listing), d->d_name, est, depth + 1, count);
  }
  ::closedir(listing);
}

}  // namespace

void create_private_by_default() { ::umask(077); }

PrivateCount make_private(const std::string& folder) {
  PrivateCount count;
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return count;
  make_entry_private(AT_FDCWD, folder.c_str(), st, 0, count);
  return count;
}

bool make_file_private(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  PrivateCount count;
  make_entry_private(AT_FDCWD, path.c_str(), st, 0, count);
  return count.files > 0;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

UniqueFd open_fd(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

int64_t read_at(int fd, void* buf, size_t len, int64_t offset) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t write_at(int fd, const void* buf, size_t len, int64_t offset) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t fd_length(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

namespace {

FileVersion version_of(const struct stat& st) {
  FileVersion v;
  v.device = st.st_dev;
  v.inode = st.st_ino;
  v.size = st.st_size;
  v.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

}  // namespace

FileVersion fd_version(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return FileVersion{};
  return version_of(st);
}

int fd_touch_after(int fd, int64_t after_ns) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t ns = std::max<int64_t>(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec, after_ns + 1);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  return ::futimens(fd, times) == 0 ? 0 : -1;
}

int fd_truncate(int fd, int64_t length) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

int fd_sync(int fd) { return ::fsync(fd) == 0 ? 0 : -1; }

bool file_exists(const std::string& path) {
  UniqueFd fd = open_fd(path, O_RDONLY);
  if (!fd.valid()) return false;
  struct stat st;
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t file_length(const std::string& path) {
  UniqueFd fd = open_fd(path, O_RDONLY);
  if (!fd.valid()) return -1;
  struct stat st;
  // A folder's st_size is not a length anyone can read.
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

int file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

int64_t file_mtime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

int file_delete(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -1; }

int file_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) return -1;
  // Different file systems: copy beside the target, swap it in, then drop
  // the source. The target is never left half written.
  UniqueFd src = open_fd(from, O_RDONLY);
  if (!src.valid()) return -1;
  struct stat st;
  if (::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (copy_over(src.get(), st.st_mode, to) != 0) return -1;
  return ::unlink(from.c_str()) == 0 ? 0 : -1;
}

int file_move_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0 ? 0 : -1;
  }
  if (errno != EXDEV) return -1;
  UniqueFd src = open_fd(from, O_RDONLY);
  if (!src.valid()) return -1;
  struct stat st;
  if (::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  UniqueFd out = open_fd(to, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777);
  if (!out.valid()) return -1;
  std::string block(kCopyBlock, '\0');
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(src.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!write_all(out.get(), block.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ::close(out.release()) == 0 && ok;
  if (!ok) {
    ::unlink(to.c_str());
    return -1;
  }
  return ::unlink(from.c_str()) == 0 ? 0 : -1;
}

int disk_space(const std::string& folder, uint64_t* total, uint64_t* free_bytes) {
  struct statvfs vfs;
  if (::statvfs(folder.c_str(), &vfs) != 0) return -1;
  if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  if (free_bytes) *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
}

bool make_folders(const std::string& path) {
  if (path.empty()) return false;
  // Each prefix ending before a '/' is a parent; create them top-down.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/' && path[i - 1] != '/') ::mkdir(path.substr(0, i).c_str(), kPrivateFolderMode);
  }
  ::mkdir(path.c_str(), kPrivateFolderMode);
  return is_directory(path);
}

std::string make_unique_folder(const std::string& parent, std::string_view prefix) {
  if (parent.empty() || !make_folders(parent)) return {};
  std::string templ = parent;
  if (templ.back() != '/') templ += '/';
  templ.append(prefix).append("XXXXXX");
  if (!::mkdtemp(templ.data())) return {};
  return templ;
}

namespace {
int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
  return (type == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : -1;
}
}  // namespace

int remove_tree(const std::string& folder) {
  if (folder.empty()) return -1;
  return ::nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : -1;
}

std::optional<std::string> resolve_case(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;

  // Walk the components, keeping each one that exists as it is and looking
  // the others up among their folder's entries.
  std::string result = path[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    size_t next = path.find_first_not_of('/', end);
    bool last = next == std::string::npos;

    std::string folder = result.empty() ? "." : result;
    std::string candidate = result.empty() || result.back() == '/' ? result + part : result + "/" + part;
    bool exists = ::stat(candidate.c_str(), &st) == 0 && (last || S_ISDIR(st.st_mode));
    if (!exists) {
      if (part == "." || part == "..") return std::nullopt;
      std::string found = match_entry(folder, part, !last);
      if (found.empty()) return std::nullopt;
      candidate = result.empty() || result.back() == '/' ? result + found : result + "/" + found;
    }
    result = candidate;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<std::string> find_file(std::string_view name,
                                     std::initializer_list<std::string_view> folders) {
  if (name.empty()) return std::nullopt;
  for (std::string_view folder : folders) {
    if (folder.empty()) continue;
    std::optional<std::string> found = resolve_case(join_path(folder, name));
    if (found && !is_directory(*found)) return found;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> read_all(int fd) {
  std::string data;
  int64_t size = fd_length(fd);
  if (size > 0) data.reserve(static_cast<size_t>(size));
  char block[kCopyBlock];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;  // also a folder (EISDIR)
    }
    if (n == 0) break;
    data.append(block, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  UniqueFd fd = open_fd(path, O_RDONLY);
  if (!fd.valid()) return std::nullopt;
  return read_all(fd.get());
}

std::optional<std::string> read_whole_file(const std::string& path, FileVersion* version) {
  // A writer changing the file in place while we read leaves a version that
  // differs afterwards: read again, so content and version belong together.
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    UniqueFd fd = open_fd(path, O_RDONLY);
    if (!fd.valid()) return std::nullopt;
    const FileVersion before = fd_version(fd.get());
    std::optional<std::string> data = read_all(fd.get());
    if (!data) return std::nullopt;
    const FileVersion after = fd_version(fd.get());
    if (before == after || attempt + 1 == kTries) {
      if (version) *version = after;
      return data;
    }
  }
  return std::nullopt;
}

FileVersion file_version(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileVersion{};
  return version_of(st);
}

std::optional<std::string> read_file_tail(const std::string& path, int64_t max_bytes, bool* whole) {
  UniqueFd fd = open_fd(path, O_RDONLY);
  if (!fd.valid()) return std::nullopt;
  int64_t size = fd_length(fd.get());
  if (size < 0) return std::nullopt;
  if (max_bytes < 0) max_bytes = 0;
  int64_t start = size > max_bytes ? size - max_bytes : 0;
  // A file that grows meanwhile gives its bytes up to the size seen here.
  std::string data(static_cast<size_t>(size - start), '\0');
  int64_t n = read_at(fd.get(), data.data(), data.size(), start);
  if (n < 0) return std::nullopt;
  data.resize(static_cast<size_t>(n));
  if (whole) *whole = start == 0;
  return data;
}

int write_file_atomic(const std::string& path, std::string_view content, unsigned mode) {
  std::string tmp;
  UniqueFd fd = make_temp_beside(path, &tmp);
  if (!fd.valid()) return -1;
  // mkostemp creates 0600; set the mode asked for before any byte lands.
  bool ok = ::fchmod(fd.get(), mode & 07777) == 0 &&
            write_all(fd.get(), content.data(), content.size()) && ::fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  // The new content is in place; a failed folder flush does not undo that.
  sync_folder(folder_of(path));
  return 0;
}

AtomicFile::AtomicFile(std::string path, unsigned mode) : path_(std::move(path)) {
  fd_ = make_temp_beside(path_, &tmp_);
  ok_ = fd_.valid() && ::fchmod(fd_.get(), mode & 07777) == 0;
}

AtomicFile::~AtomicFile() {
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

bool AtomicFile::write(std::string_view bytes) {
  ok_ = ok_ && write_all(fd_.get(), bytes.data(), bytes.size());
  return ok_;
}

int AtomicFile::commit() {
  if (tmp_.empty()) return -1;
  bool ok = ok_ && ::fsync(fd_.get()) == 0;
  ok = ::close(fd_.release()) == 0 && ok;
  ok_ = ok && ::rename(tmp_.c_str(), path_.c_str()) == 0;
  if (!ok_) return -1;  // the destructor removes the temporary file
  tmp_.clear();
  sync_folder(folder_of(path_));
  return 0;
}

int append_file(const std::string& path, std::string_view content, unsigned mode) {
  UniqueFd fd = open_fd(path, O_WRONLY | O_APPEND | O_CREAT, mode);
  if (!fd.valid()) return -1;
  if (!write_all(fd.get(), content.data(), content.size())) return -1;
  return ::close(fd.release()) == 0 ? 0 : -1;
}

int copy_file(const std::string& source, const std::string& destination) {
  UniqueFd in = open_fd(source, O_RDONLY);
  if (!in.valid()) return -1;
  struct stat src_st;
  if (::fstat(in.get(), &src_st) != 0 || S_ISDIR(src_st.st_mode)) return -1;
  // Opened without O_TRUNC so that copying a file onto itself is noticed
  // before it empties the only copy. The source's permissions carry over,
  // so a private file does not become readable by all through a copy.
  UniqueFd out = open_fd(destination, O_WRONLY | O_CREAT, src_st.st_mode & 0777);
  if (!out.valid()) return -1;
  struct stat dst_st;
  if (::fstat(out.get(), &dst_st) != 0) return -1;
  if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) return 0;

  bool ok = fd_truncate(out.get(), 0) == 0;
  std::string block(kCopyBlock, '\0');
  while (ok) {
    ssize_t n = ::read(in.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = write_all(out.get(), block.data(), static_cast<size_t>(n));
  }
  ok = ::close(out.release()) == 0 && ok;
  if (!ok) {
    // A partial copy must not pass for a whole one.
    ::unlink(destination.c_str());
    return -1;
  }
  return 0;
}

std::vector<DirEntry> list_folder(const std::string& folder) {
  std::vector<DirEntry> entries;
  UniqueFd fd = open_fd(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) return entries;
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return entries;
  fd.release();  // now owned by dir
  while (struct dirent* d = ::readdir(dir)) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e;
    e.name = d->d_name;
    struct stat st;
    // Follow links so a link to a folder lists as a folder; a dangling link
    // still lists, as the link itself.
    if (::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 ||
        ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.is_folder = S_ISDIR(st.st_mode);
      e.size = e.is_folder ? 0 : st.st_size;
      e.mtime = st.st_mtime;
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return entries;
}

std::string get_program_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace tarq
