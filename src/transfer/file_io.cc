#include "transfer/file_io.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>

#include "core/util/paths.h"
#include "transfer/protocol_codes.h"

namespace tarq {

namespace {
constexpr size_t kWindowSize = 65536;
constexpr size_t kWriteBuffer = 65536;
constexpr int64_t kSpaceCheckEvery = 1 << 20;
constexpr int64_t kFillSearch = 1024;
}  // namespace

bool SourceFile::open(const std::string& path) {
  fd_ = open_fd(path, O_RDONLY);
  window_length_ = 0;
  if (!fd_.valid()) return false;
  size_ = fd_length(fd_.get());
  if (size_ < 0) {
    fd_.reset();
    return false;
  }
  return true;
}

long SourceFile::read(int64_t offset, uint8_t* out, size_t length) {
  if (!fd_.valid() || offset < 0 || offset > size_) return -1;
  if (offset < window_offset_ || offset + static_cast<int64_t>(length) > window_offset_ + static_cast<int64_t>(window_length_)) {
    window_.resize(kWindowSize);
    const int64_t n = read_at(fd_.get(), window_.data(), kWindowSize, offset);
    if (n < 0) return -1;
    window_offset_ = offset;
    window_length_ = static_cast<size_t>(n);
  }
  const size_t start = static_cast<size_t>(offset - window_offset_);
  const size_t n = std::min(length, window_length_ - start);
  std::copy(window_.data() + start, window_.data() + start + n, out);
  return static_cast<long>(n);
}

bool ReceivedFile::room_left(int64_t more) const {
  uint64_t free_bytes = 0;
  // When the free space cannot be read, the check is skipped.
  if (disk_space(folder_, nullptr, &free_bytes) != 0) return true;
  return static_cast<int64_t>(std::min<uint64_t>(free_bytes, INT64_MAX)) - more >= limits_.reserve_bytes;
}

StoreResult ReceivedFile::create(const std::string& folder, const std::string& name, int64_t announced_size,
                                 const ReceiveLimits& limits) {
  discard();
  folder_ = folder;
  name_ = name;
  path_ = join_path(folder, name);
  limits_ = limits;
  written_ = 0;
  buffer_.clear();
  next_space_check_ = kSpaceCheckEvery;
  if (resolve_case(path_)) return StoreResult::kExists;
  if (limits.max_file_bytes > 0 && announced_size > limits.max_file_bytes) return StoreResult::kTooLarge;
  if (!room_left(std::max<int64_t>(announced_size, 0))) return StoreResult::kNoRoom;
  // O_EXCL: a file that appeared meanwhile is not replaced either.
  fd_ = open_fd(path_, O_RDWR | O_CREAT | O_EXCL);
  if (!fd_.valid()) return errno == EEXIST ? StoreResult::kExists : StoreResult::kCannotCreate;
  buffer_.reserve(kWriteBuffer);
  return StoreResult::kOk;
}

bool ReceivedFile::drain() {
  if (buffer_.empty()) return true;
  const int64_t n = write_at(fd_.get(), buffer_.data(), buffer_.size(), written_);
  if (n != static_cast<int64_t>(buffer_.size())) return false;
  written_ += n;
  buffer_.clear();
  return true;
}

StoreResult ReceivedFile::write(const uint8_t* data, size_t count) {
  if (!fd_.valid()) return StoreResult::kWriteFailed;
  size_t length = count;
  const int64_t after = this->length() + static_cast<int64_t>(length);
  if (limits_.max_file_bytes > 0 && after > limits_.max_file_bytes) return StoreResult::kTooLarge;
  if (after >= next_space_check_) {
    next_space_check_ = after + kSpaceCheckEvery;
    if (!room_left(static_cast<int64_t>(buffer_.size() + length))) return StoreResult::kNoRoom;
  }
  while (length > 0) {
    if (buffer_.size() == kWriteBuffer && !drain()) return StoreResult::kWriteFailed;
    const size_t n = std::min(length, kWriteBuffer - buffer_.size());
    buffer_.insert(buffer_.end(), data, data + n);
    data += n;
    length -= n;
  }
  return StoreResult::kOk;
}

bool ReceivedFile::keep(bool strip_fill) {
  if (!fd_.valid()) return false;
  if (!drain()) {
    discard();
    return false;
  }
  if (strip_fill && written_ > 0) {
    // Only the last block can hold fill; search its 1024 bytes at most.
    const int64_t from = std::max<int64_t>(written_ - kFillSearch, 0);
    std::vector<uint8_t> tail(static_cast<size_t>(written_ - from));
    if (read_at(fd_.get(), tail.data(), tail.size(), from) != static_cast<int64_t>(tail.size())) {
      discard();
      return false;
    }
    size_t keep_length = tail.size();
    while (keep_length > 0 && tail[keep_length - 1] == kFill) --keep_length;
    if (keep_length < tail.size()) {
      if (fd_truncate(fd_.get(), from + static_cast<int64_t>(keep_length)) != 0) {
        discard();
        return false;
      }
      written_ = from + static_cast<int64_t>(keep_length);
    }
  }
  fd_.reset();
  path_.clear();
  return true;
}

void ReceivedFile::discard() {
  if (!fd_.valid()) return;
  fd_.reset();
  buffer_.clear();
  file_delete(path_);
  path_.clear();
}

std::string received_file_name(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string kept;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 32 || b == 127) continue;
    if (std::string_view("<>:/\\|?*\"").find(ch) != std::string_view::npos) continue;
    if (kept.size() < kMaxNameLength) kept += ch;
  }
  // No hidden names, no "." or "..": the platform's rule for outside names.
  std::string bare = bare_file_name(kept);
  return bare.empty() ? "UPLOAD.DAT" : bare;
}

}  // namespace tarq
