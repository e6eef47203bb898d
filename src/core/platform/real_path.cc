#include "core/platform/real_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "core/platform/fs.h"

namespace tarq {

std::optional<std::string> real_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string out(r);
  free(r);
  return out;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> read_regular_file(const std::string& path, bool no_follow) {
  // Non-blocking, so that a FIFO put in a file's place cannot hold the open.
  UniqueFd fd = open_fd(path, O_RDONLY | O_NONBLOCK | (no_follow ? O_NOFOLLOW : 0));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string data;
  char block[16384];
  for (;;) {
    int64_t n = read_at(fd.get(), block, sizeof block, static_cast<int64_t>(data.size()));
    if (n < 0) return std::nullopt;
    data.append(block, static_cast<size_t>(n));
    if (n < static_cast<int64_t>(sizeof block)) return data;
  }
}

}  // namespace tarq
