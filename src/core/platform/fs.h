#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Files and folders. Every descriptor is opened close-on-exec. Paths use '/'.
//
// What the board creates holds callers' data (accounts, mail, logs, uploads),
// so files are created private to the board's user (kPrivateFileMode) and
// folders likewise (kPrivateFolderMode), unless a caller asks for a mode.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Sets the process's file creation mask so that whatever this process and the
// programs it starts (transfer programs, doors) create is private to the
// board's user too. Called once at start-up.
void create_private_by_default();

// Takes group and other access away from `folder` and everything below it
// (owner bits are kept; symbolic links below it are neither changed nor
// followed).
// Counts what was changed; folder missing or unreadable: nothing changed.
struct PrivateCount {
  int folders = 0;
  int files = 0;
};
PrivateCount make_private(const std::string& folder);
// The same for one file (not a link); true when its mode was changed.
bool make_file_private(const std::string& path);

bool file_exists(const std::string& path);       // a regular file that can be opened
bool is_directory(const std::string& path);
int64_t file_length(const std::string& path);    // -1 when it cannot be read
int64_t file_mtime(const std::string& path);     // Unix seconds, -1 when missing
int file_mode(const std::string& path);          // permission bits (0644, ...), -1 when missing
int file_delete(const std::string& path);        // 0 or -1
// Moves from over to, replacing to; copies (then deletes from) across file
// systems. 0 or -1.
int file_replace(const std::string& from, const std::string& to);
// Moves from to `to` only when no entry named `to` exists (the check and the
// move are one step); across file systems the copy is created exclusively.
// 0, or -1 (errno EEXIST when `to` exists); a failed move leaves `from`.
int file_move_new(const std::string& from, const std::string& to);
int disk_space(const std::string& folder, uint64_t* total, uint64_t* free_bytes);

// Creates every missing folder along the path (kPrivateFolderMode), then the path itself. Errors
// (such as an existing folder) are ignored; returns true when it exists after.
bool make_folders(const std::string& path);

// Creates a new private folder in `parent` named `prefix` followed by six
// characters that make it unique (mkdtemp), so two builds never share one.
// Its path, or "" when it cannot be made.
std::string make_unique_folder(const std::string& parent, std::string_view prefix);

// Removes a folder and everything below it (symbolic links are removed, not
// followed). 0, or -1 when something was left.
int remove_tree(const std::string& folder);

// Finds an existing entry ignoring case: the exact path first, then an entry of
// the folder whose name equals the last component ignoring case (the folder
// part itself is matched the same way, component by component). Returns the
// path as it exists on disk, or nullopt. Every lookup of menus, scripts,
// display files, stores, string files, archive and packet members uses this.
std::optional<std::string> resolve_case(const std::string& path);

// Tries join_path(folder, name) for each non-empty folder in order, each with
// resolve_case, and returns the first that exists and is not a folder.
std::optional<std::string> find_file(std::string_view name,
                                     std::initializer_list<std::string_view> folders);


// The last `max_bytes` bytes of a file (the whole file when it is not
// longer), read from that offset without reading what lies before it;
// nullopt when the file cannot be read. `whole` (when given) tells whether
// the text is the entire file.
std::optional<std::string> read_file_tail(const std::string& path, int64_t max_bytes, bool* whole = nullptr);

// Replaces the whole file: writes a uniquely named temporary file beside it
// (path + ".new.XXXXXX") with the given mode, fsyncs it, renames it over path
// and fsyncs the folder. 0 or -1; on failure the old file is untouched and no
// temporary file is left.
int write_file_atomic(const std::string& path, std::string_view content, unsigned mode = kPrivateFileMode);

// Appends bytes to a file (created with `mode` when missing). 0 or -1.
int append_file(const std::string& path, std::string_view content, unsigned mode = kPrivateFileMode);

// Copies in 16 KB blocks; the destination gets the source's permissions. 0,
// or -1 when the source cannot be opened, the destination cannot be created
// or the copy fails part way (the partial destination is removed then).
int copy_file(const std::string& source, const std::string& destination);

struct DirEntry {
  std::string name;
  bool is_folder = false;
  int64_t size = 0;
  int64_t mtime = 0;
};

// Every entry of a folder except "." and ".."; empty when it cannot be read.
std::vector<DirEntry> list_folder(const std::string& folder);

// The folder of the running executable, or "" when it cannot be found.
std::string get_program_dir();

// A descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { int f = fd_; fd_ = -1; return f; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added; retries on EINTR.
UniqueFd open_fd(const std::string& path, int flags, unsigned mode = kPrivateFileMode);
// Full reads and writes at an offset (pread/pwrite loops). Return bytes done,
// -1 on error; a short read means end of file.
int64_t read_at(int fd, void* buf, size_t len, int64_t offset);
int64_t write_at(int fd, const void* buf, size_t len, int64_t offset);
int64_t fd_length(int fd);
int fd_truncate(int fd, int64_t length);
int fd_sync(int fd);

// What tells one state of a file from another: which file it is, its size
// and its change times. Equal versions of an open file mean nothing was
// written in between, except within the file system's time resolution.
struct FileVersion {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
// The version of an open file; size -1 when it cannot be read.
FileVersion fd_version(int fd);
// The version of the file at path (links followed); size -1 when missing.
FileVersion file_version(const std::string& path);
// The whole content, or nullopt when the file cannot be read. With version,
// also the version of the file the content came from.
std::optional<std::string> read_whole_file(const std::string& path);
std::optional<std::string> read_whole_file(const std::string& path, FileVersion* version);

// Sets the file's modification time to now, or 1 ns after `after_ns` when
// the clock has not passed it, so writers that call it after each write
// leave a version that differs from every earlier one. 0 or -1.
int fd_touch_after(int fd, int64_t after_ns);

// A file written in pieces that appears whole or not at all: the bytes go to
// a uniquely named temporary file beside path (created with mode); commit()
// fsyncs it, renames it over path and fsyncs the folder. A writer destroyed
// without a successful commit removes its temporary file, and path keeps its
// old content.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path, unsigned mode = kPrivateFileMode);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
  // False when the temporary file could not be made or a write failed.
  bool ok() const { return ok_; }
  // Appends bytes; false (and nothing more is written) after any failure.
  bool write(std::string_view bytes);
  // 0 when path now holds everything written, else -1.
  int commit();

 private:
  std::string path_;
  std::string tmp_;
  UniqueFd fd_;
  bool ok_ = false;
};

}  // namespace tarq
