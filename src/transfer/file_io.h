#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {

// The files of a transfer: the one being sent, read in large pieces, and
// the one being received, which never replaces an existing file, keeps to a
// size limit and to the free space the volume must keep, and is removed
// unless it was finished.

// A file being sent. Reads come from a 64 KB window, so the 1 KB blocks of
// the protocols cost no system call each.
class SourceFile {
 public:
  bool open(const std::string& path);
  bool is_open() const { return fd_.valid(); }
  int64_t size() const { return size_; }
  // Up to `length` bytes at offset (fewer at the end of the file); -1 on a
  // read error or an offset beyond the end.
  long read(int64_t offset, uint8_t* out, size_t length);
  void close() { fd_.reset(); }

 private:
  UniqueFd fd_;
  int64_t size_ = 0;
  std::vector<uint8_t> window_;
  int64_t window_offset_ = 0;
  size_t window_length_ = 0;
};

// What the receiving side may store.
struct ReceiveLimits {
  int64_t max_file_bytes = 0;  // largest file accepted; 0: no limit
  int64_t reserve_bytes = 0;   // free space the volume keeps
};

enum class StoreResult {
  kOk,
  kExists,        // a file of that name (ignoring case) is already there
  kTooLarge,      // beyond the size limit
  kNoRoom,        // the volume would fall below its reserve
  kCannotCreate,
  kWriteFailed,
};

// A file being received. Created exclusively; the destructor removes it
// unless keep() finished it.
class ReceivedFile {
 public:
  ReceivedFile() = default;
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;
  ~ReceivedFile() { discard(); }

  // Creates folder/name. announced_size (-1 unknown) is checked against the
  // limit and the free space first.
  StoreResult create(const std::string& folder, const std::string& name, int64_t announced_size,
                     const ReceiveLimits& limits);
  // Appends; checks the size limit on every write and the free space every
  // megabyte. A failure leaves the file open for discard().
  StoreResult write(const uint8_t* data, size_t length);
  // Writes out what is buffered and closes. With strip_fill, trailing fill
  // bytes (0x1A) within the last 1024 bytes are cut off first. False when a
  // write failed (the file is then removed).
  bool keep(bool strip_fill = false);
  // Closes and removes an unfinished file.
  void discard();

  bool is_open() const { return fd_.valid(); }
  // Bytes written so far; after keep(), the length of the file kept.
  int64_t length() const { return written_ + static_cast<int64_t>(buffer_.size()); }
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }

 private:
  bool drain();
  bool room_left(int64_t more) const;

  UniqueFd fd_;
  std::string folder_;
  std::string name_;
  std::string path_;
  ReceiveLimits limits_;
  std::vector<uint8_t> buffer_;
  int64_t written_ = 0;
  int64_t next_space_check_ = 0;
};

// The local name for a name a peer sent: the part after the last "/" or
// "\", without control bytes and the characters < > : / \ | ? * ", at most 63
// characters, and no leading dots or blanks (a hidden or "." / ".." name);
// "UPLOAD.DAT" when nothing is left.
std::string received_file_name(std::string_view name);

}  // namespace tarq
