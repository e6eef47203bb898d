#pragma once

#include <string>

namespace tarq {

// The file lock: one process-wide recursive mutex plus an advisory flock on
// "TARQ.LCK" in the Data folder, so that tarqcfg and the server never write the
// same files at once. It guards every read-modify-write of shared files.
//
// file_lock_init sets the folder of the lock file; before it is called (or when
// the file cannot be opened) only the in-process mutex is taken.
void file_lock_init(const std::string& data_folder);

void file_lock_enter();
void file_lock_leave();

// RAII guard; the one way code outside the platform layer takes the lock.
class FileLockGuard {
 public:
  FileLockGuard() { file_lock_enter(); }
  ~FileLockGuard() { file_lock_leave(); }
  FileLockGuard(const FileLockGuard&) = delete;
  FileLockGuard& operator=(const FileLockGuard&) = delete;
};

}  // namespace tarq
