#include "core/platform/running_count.h"

#include <algorithm>
#include <chrono>

namespace tarq {

void RunningCount::started() {
  std::lock_guard<std::mutex> g(lock_);
  ++running_;
}

void RunningCount::ended() {
  std::lock_guard<std::mutex> g(lock_);
  --running_;
  changed_.notify_all();
}

int RunningCount::now() const {
  std::lock_guard<std::mutex> g(lock_);
  return running_;
}

bool RunningCount::wait_none(int timeout_ms) const {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(std::max(0, timeout_ms)), [this] { return running_ == 0; });
}

}  // namespace tarq
