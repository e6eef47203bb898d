#pragma once

#include <string_view>

namespace tarq {

// The file lock guards every read-modify-write of shared files, between the
// threads of this process and between processes (tarqcfg beside the server).
// It is keyed: each store or shared file has a lock of its own, so a pack of
// one base never holds up a reader of another. A key is the path of what it
// guards (a store's stem, USERS.DAT); the empty key is the general lock of
// the small shared files (logs, notices, address books).
//
// In this process a key maps to one of many stripes, each a recursive mutex;
// between processes a stripe is an open-file-description lock on one byte of
// "TARQ.LCK" in the Data folder. Locks nest only in one direction: a holder
// of a key may take the general lock, never another key; a holder of the
// general lock takes no key. So no two holders can wait for each other.
//
// file_lock_init sets the folder of the lock file; before it is called (or
// when the file cannot be opened) only the in-process mutexes are taken. Call
// it while no lock is held.
void file_lock_init(std::string_view data_folder);

// The general lock, taken and left by hand (tests and helpers).
void file_lock_enter();
void file_lock_leave();

// RAII guard; the one way code outside the platform layer takes the lock.
class FileLockGuard {
 public:
  FileLockGuard();                         // the general lock
  explicit FileLockGuard(std::string_view key);
  ~FileLockGuard();
  FileLockGuard(const FileLockGuard&) = delete;
  FileLockGuard& operator=(const FileLockGuard&) = delete;

 private:
  unsigned stripe_;
};

}  // namespace tarq
