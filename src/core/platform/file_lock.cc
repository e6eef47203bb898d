#include "core/platform/file_lock.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

constexpr const char* kLockFileName = "TARQ.LCK";
// Stripes of keyed locks; stripe 0 is the general lock. Two keys that share
// a stripe only wait for each other.
constexpr unsigned kStripes = 4096;

// One stripe: the owning thread's nested entries are counted in depth; the
// byte lock of the file is held exactly while it is > 0. depth is touched
// only with the mutex held.
struct Stripe {
  std::recursive_mutex mutex;
  int depth = 0;
  std::shared_ptr<UniqueFd> held_on;  // the lock file the byte was locked in
};

struct FileLockState {
  std::array<Stripe, kStripes> stripes;
  std::mutex file_mutex;  // guards fd and path
  std::shared_ptr<UniqueFd> fd;
  std::string path;
};

// Never destroyed: detached threads may still take the lock while the
// process exits.
FileLockState& state() {
  static FileLockState* s = new FileLockState;
  return *s;
}

unsigned stripe_of(std::string_view key) {
  if (key.empty()) return 0;
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return 1 + h % (kStripes - 1);
}

// Locks or unlocks byte `stripe` of the lock file for this process's open
// file description. A failing lock (a file system without them) leaves only
// the mutex, which still serialises this process.
void byte_lock(const UniqueFd& fd, unsigned stripe, short type) {
  if (!fd.valid()) return;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = stripe;
  fl.l_len = 1;
  while (::fcntl(fd.get(), type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
  }
}

void enter(unsigned stripe) {
  FileLockState& s = state();
  Stripe& st = s.stripes[stripe];
  st.mutex.lock();
  if (++st.depth == 1) {
    {
      std::lock_guard<std::mutex> guard(s.file_mutex);
      st.held_on = s.fd;
    }
    if (st.held_on) byte_lock(*st.held_on, stripe, F_WRLCK);
  }
}

void leave(unsigned stripe) {
  Stripe& st = state().stripes[stripe];
  if (--st.depth == 0 && st.held_on) {
    byte_lock(*st.held_on, stripe, F_UNLCK);
    st.held_on.reset();
  }
  st.mutex.unlock();
}

}  // namespace

void file_lock_init(std::string_view data_folder) {
  FileLockState& s = state();
  std::string path = join_path(data_folder, kLockFileName);
  if (std::optional<std::string> existing = resolve_case(path)) path = *existing;
  std::lock_guard<std::mutex> guard(s.file_mutex);
  if (s.fd && s.fd->valid() && path == s.path) return;
  auto fd = std::make_shared<UniqueFd>(open_fd(path, O_RDWR | O_CREAT));
  if (!fd->valid()) return;  // keep whatever lock file was in use
  s.fd = std::move(fd);
  s.path = path;
}

void file_lock_enter() { enter(0); }
void file_lock_leave() { leave(0); }

FileLockGuard::FileLockGuard() : stripe_(0) { enter(stripe_); }
FileLockGuard::FileLockGuard(std::string_view key) : stripe_(stripe_of(key)) { enter(stripe_); }
FileLockGuard::~FileLockGuard() { leave(stripe_); }

}  // namespace tarq
