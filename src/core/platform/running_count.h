#pragma once

#include <condition_variable>
#include <mutex>

namespace tarq {

// How many threads of one kind are running (sessions, SSH or web
// connections), and a wait for none: shutdown waits for them to end before
// the process does. Safe from any thread.
class RunningCount {
 public:
  void started();
  void ended();  // one started() each, on every path out
  int now() const;
  // True when none runs, at once or within timeout_ms (<= 0: look only).
  bool wait_none(int timeout_ms) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  int running_ = 0;
};

}  // namespace tarq
