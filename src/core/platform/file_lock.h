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
// In this process a key maps to one of many stripes, each a lock its holder
// may take again; between processes a stripe is an open-file-description
// lock on one byte of "TARQ.LCK" in the Data folder. Locks nest only in one
// direction: a holder of a key may take the general lock, never another key;
// a holder of the general lock takes no key. So no two holders can wait for
// each other.
//
// A keyed lock is taken for writing (one holder) or for reading (any number
// of readers together, no writer). Readers are for operations that only read
// the files; a waiting writer holds new readers back, so a stream of readers
// cannot starve it. A thread may take its key again inside any hold; a read
// inside its own write hold nests in that hold. It must not ask to write
// while it holds the key only for reading: two readers doing so would wait
// for each other for ever, so that is a programming error and aborts.
// Between processes a read holds the byte with a shared lock.
//
// file_lock_init sets the folder of the lock file; before it is called (or
// when the file cannot be opened) only the in-process mutexes are taken. Call
// it while no lock is held.
void file_lock_init(std::string_view data_folder);

// The general lock, taken and left by hand (tests and helpers).
void file_lock_enter();
void file_lock_leave();

enum class LockMode { kWrite, kRead };

// RAII guard; the one way code outside the platform layer takes the lock.
// The general lock has no read mode: it is always taken for writing.
class FileLockGuard {
 public:
  FileLockGuard();  // the general lock
  explicit FileLockGuard(std::string_view key, LockMode mode = LockMode::kWrite);
  ~FileLockGuard();
  FileLockGuard(const FileLockGuard&) = delete;
  FileLockGuard& operator=(const FileLockGuard&) = delete;

 private:
  unsigned stripe_;
  bool reader_ = false;  // counted among the readers (not nested in a write hold)
};

}  // namespace tarq
