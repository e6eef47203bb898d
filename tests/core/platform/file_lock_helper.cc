// Takes the file lock from a second process, for the file lock tests.
//   file_lock_helper hold DATA_FOLDER MS MARKER [KEY [read]]
//     prints "held" once it has the lock (the general one, or KEY's; for
//     reading with "read"), keeps it MS milliseconds, creates MARKER while
//     still holding it, then lets go.
//   file_lock_helper count DATA_FOLDER N
//     N times, under the lock: reads DATA_FOLDER/COUNTER, adds one, writes it.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/thread.h"

namespace {

// Adds one to the decimal counter in the file. Not atomic by itself: the
// file lock is what keeps concurrent increments from being lost.
bool bump_counter(const std::string& path) {
  tarq::UniqueFd fd = tarq::open_fd(path, O_RDWR | O_CREAT, 0644);
  if (!fd.valid()) return false;
  char buf[32] = {};
  if (tarq::read_at(fd.get(), buf, sizeof buf - 1, 0) < 0) return false;
  std::string next = std::to_string(std::atol(buf) + 1);
  return tarq::fd_truncate(fd.get(), 0) == 0 &&
         tarq::write_at(fd.get(), next.data(), next.size(), 0) == static_cast<int64_t>(next.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1], folder = argv[2];
  tarq::file_lock_init(folder);
  if (mode == "hold" && argc >= 5 && argc <= 7) {
    const bool read = argc == 7 && std::strcmp(argv[6], "read") == 0;
    tarq::FileLockGuard lock(argc >= 6 ? argv[5] : "", read ? tarq::LockMode::kRead : tarq::LockMode::kWrite);
    std::printf("held\n");
    std::fflush(stdout);
    tarq::sleep_ms(std::atoi(argv[3]));
    tarq::write_file_atomic(argv[4], "done");
    return 0;
  }
  if (mode == "count") {
    int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      tarq::FileLockGuard lock;
      if (!bump_counter(folder + "/COUNTER")) return 1;
    }
    return 0;
  }
  return 2;
}
