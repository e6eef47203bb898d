#include "core/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/util/strings.h"

namespace tarq {

namespace {

// The holder's text is one short line; more is not read.
constexpr size_t kMaxHolderText = 512;

}  // namespace

bool InstanceLock::acquire(const std::string& path) {
  holder_.clear();
  error_ = false;
  UniqueFd fd = open_fd(path, O_RDWR | O_CREAT);
  if (!fd.valid()) {
    error_ = true;
    return false;
  }
  int r;
  do {
    r = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno != EWOULDBLOCK) {
      error_ = true;
      return false;
    }
    std::string text(kMaxHolderText, '\0');
    int64_t n = read_at(fd.get(), text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    holder_ = std::string(trim(text));
    return false;
  }
  fd_ = std::move(fd);
  describe("starting");
  return true;
}

void InstanceLock::describe(std::string_view text) {
  if (!fd_.valid()) return;
  std::string line = format("pid %d, ", static_cast<int>(::getpid())) + std::string(text) + "\n";
  // Truncated first: a reader that comes in between sees an empty text,
  // never the old one's tail after a shorter new one.
  if (fd_truncate(fd_.get(), 0) == 0) write_at(fd_.get(), line.data(), line.size(), 0);
}

}  // namespace tarq
