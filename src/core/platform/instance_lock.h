#pragma once

#include <string>
#include <string_view>

#include "core/platform/fs.h"

namespace tarq {

// The lock a server holds on its board folder for as long as it runs, so a
// second server on the same folder refuses to start instead of serving the
// same accounts and stores beside the first. It is a flock on a small file
// that also says who holds it; the kernel drops it when the process ends, so
// a crash leaves no stale lock (the file stays, and means nothing then).
// Programs that only edit the configuration do not take it.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock on `path` without waiting and writes this process's id in
  // the file. True when taken; false when another process holds it (holder()
  // then gives the file's text, empty when that one has not written it yet)
  // or when the file cannot be opened (error() is set).
  bool acquire(const std::string& path);

  // Replaces the file's text with "pid N, " and `text` (what this process
  // serves). Only while the lock is held.
  void describe(std::string_view text);

  const std::string& holder() const { return holder_; }
  bool error() const { return error_; }

 private:
  UniqueFd fd_;
  std::string holder_;
  bool error_ = false;
};

}  // namespace tarq
