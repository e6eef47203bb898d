#include "core/platform/real_path.h"

#include <stdlib.h>
#include <sys/stat.h>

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

}  // namespace tarq
