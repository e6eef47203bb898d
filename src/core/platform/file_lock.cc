#include "core/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <mutex>

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

constexpr const char* kLockFileName = "TARQ.LCK";

// All fields are touched only while the mutex is held. depth counts the
// owning thread's nested entries; the flock is held exactly while it is > 0.
struct FileLockState {
  std::recursive_mutex mutex;
  int depth = 0;
  UniqueFd fd;
  std::string path;
};

// Never destroyed: detached threads may still take the lock while the
// process exits.
FileLockState& state() {
  static FileLockState* s = new FileLockState;
  return *s;
}

void flock_retry(int fd, int op) {
  if (fd < 0) return;
  // A failing flock (a file system without locks) leaves only the mutex,
  // which still serialises this process.
  while (::flock(fd, op) != 0 && errno == EINTR) {
  }
}

}  // namespace

void file_lock_init(const std::string& data_folder) {
  FileLockState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  std::string path = join_path(data_folder, kLockFileName);
  if (std::optional<std::string> existing = resolve_case(path)) path = *existing;
  if (s.fd.valid() && path == s.path) return;

  UniqueFd fd = open_fd(path, O_RDWR | O_CREAT, 0644);
  if (!fd.valid()) return;  // keep whatever lock file was in use
  // Called while this thread holds the lock: move the hold to the new file.
  if (s.depth > 0) {
    flock_retry(fd.get(), LOCK_EX);
    flock_retry(s.fd.get(), LOCK_UN);
  }
  s.fd = std::move(fd);
  s.path = path;
}

void file_lock_enter() {
  FileLockState& s = state();
  s.mutex.lock();
  if (++s.depth == 1) flock_retry(s.fd.get(), LOCK_EX);
}

void file_lock_leave() {
  FileLockState& s = state();
  if (--s.depth == 0) flock_retry(s.fd.get(), LOCK_UN);
  s.mutex.unlock();
}

}  // namespace tarq
