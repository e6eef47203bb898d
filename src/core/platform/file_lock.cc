#include "core/platform/file_lock.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

constexpr const char* kLockFileName = "TARQ.LCK";
// Stripes of keyed locks; stripe 0 is the general lock. Two keys that share
// a stripe only wait for each other.
constexpr unsigned kStripes = 4096;

// One stripe. A writer is the owner, its nested entries counted in depth;
// readers are counted in readers, each thread's own in its ReaderHolds. The
// byte lock of the file is held exactly while there is an owner or a reader,
// for writing or for reading. The fields are touched only with mutex held;
// a transition from free takes the byte lock with the mutex still held, so
// nobody enters before the other processes have let go.
struct Stripe {
  std::mutex mutex;
  // Separate queues so a release wakes one writer, or all readers, never a
  // crowd that goes straight back to sleep.
  std::condition_variable writer_turn;
  std::condition_variable readers_turn;
  std::thread::id owner;
  int depth = 0;
  int readers = 0;
  int writers_waiting = 0;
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
// the in-process lock, which still serialises this process.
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

void take_byte(Stripe& st, unsigned stripe, short type) {
  FileLockState& s = state();
  {
    std::lock_guard<std::mutex> guard(s.file_mutex);
    st.held_on = s.fd;
  }
  if (st.held_on) byte_lock(*st.held_on, stripe, type);
}

void release_byte(Stripe& st, unsigned stripe) {
  if (st.held_on) byte_lock(*st.held_on, stripe, F_UNLCK);
  st.held_on.reset();
  if (st.writers_waiting > 0) {
    st.writer_turn.notify_one();
  } else {
    st.readers_turn.notify_all();
  }
}

// The stripes this thread holds for reading, with its nested entries. The
// nesting rule lets a thread hold one key at a time; four slots leave room.
struct ReaderHold {
  unsigned stripe = 0;
  int count = 0;
};
thread_local std::array<ReaderHold, 4> t_reads;

ReaderHold* reads_of(unsigned stripe) {
  for (ReaderHold& h : t_reads)
    if (h.count > 0 && h.stripe == stripe) return &h;
  return nullptr;
}

[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "file lock: %s\n", what);
  std::abort();
}

void enter(unsigned stripe) {
  Stripe& st = state().stripes[stripe];
  std::unique_lock<std::mutex> lock(st.mutex);
  const std::thread::id me = std::this_thread::get_id();
  if (st.owner == me) {
    ++st.depth;
    return;
  }
  if (reads_of(stripe)) misuse("a write asked for inside a read hold of the same key");
  ++st.writers_waiting;
  st.writer_turn.wait(lock, [&] { return st.owner == std::thread::id() && st.readers == 0; });
  --st.writers_waiting;
  st.owner = me;
  st.depth = 1;
  take_byte(st, stripe, F_WRLCK);
}

void leave(unsigned stripe) {
  Stripe& st = state().stripes[stripe];
  std::lock_guard<std::mutex> lock(st.mutex);
  if (--st.depth > 0) return;
  st.owner = std::thread::id();
  release_byte(st, stripe);
}

// True when the read was counted as a reader; false when it nested in this
// thread's write hold (and is left as a write).
bool enter_read(unsigned stripe) {
  Stripe& st = state().stripes[stripe];
  std::unique_lock<std::mutex> lock(st.mutex);
  if (st.owner == std::this_thread::get_id()) {
    ++st.depth;
    return false;
  }
  ReaderHold* mine = reads_of(stripe);
  if (!mine) {
    // A nested read never waits: a writer waiting behind this thread's own
    // read would wait for it for ever.
    st.readers_turn.wait(lock, [&] { return st.owner == std::thread::id() && st.writers_waiting == 0; });
    for (ReaderHold& h : t_reads) {
      if (h.count == 0) {
        mine = &h;
        break;
      }
    }
    if (!mine) misuse("too many keys held for reading at once");
    mine->stripe = stripe;
    if (st.readers == 0) take_byte(st, stripe, F_RDLCK);
  }
  ++mine->count;
  ++st.readers;
  return true;
}

void leave_read(unsigned stripe) {
  Stripe& st = state().stripes[stripe];
  std::lock_guard<std::mutex> lock(st.mutex);
  if (ReaderHold* mine = reads_of(stripe)) --mine->count;
  if (--st.readers == 0) release_byte(st, stripe);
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
FileLockGuard::FileLockGuard(std::string_view key, LockMode mode) : stripe_(stripe_of(key)) {
  if (mode == LockMode::kRead && stripe_ != 0) {
    reader_ = enter_read(stripe_);
  } else {
    enter(stripe_);
  }
}

FileLockGuard::~FileLockGuard() {
  if (reader_) {
    leave_read(stripe_);
  } else {
    leave(stripe_);
  }
}

}  // namespace tarq
