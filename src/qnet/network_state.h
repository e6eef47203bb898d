#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/instance_lock.h"

namespace tarq {

// What this process knows of each network's call-outs, by network Name: the
// start time of the last one and its status line. Shared by the threads that
// call out, the poller and the consoles; guarded inside.

struct NetworkRunState {
  bool busy = false;
  int64_t started = 0;  // Unix seconds; 0 before the first call-out
  std::string status;   // at most kNetworkStatusMax bytes; empty until one ended
};
inline constexpr size_t kNetworkStatusMax = 119;

NetworkRunState network_run_state(const std::string& name);
void set_network_status(const std::string& name, const std::string& status);
void set_network_started(const std::string& name, int64_t started);

// The busy flag of a network: taken in one step for this process and every
// other one on the same board (a flock on QNET/NAME.BSY, which the kernel
// drops when a process ends, so a crash leaves nothing stale). Released when
// the flag is destroyed.
class NetworkBusy {
 public:
  NetworkBusy() = default;
  NetworkBusy(const NetworkBusy&) = delete;
  NetworkBusy& operator=(const NetworkBusy&) = delete;
  ~NetworkBusy();

  // True when taken; false when a call-out of that network runs (here or in
  // another process) or the flag file cannot be made.
  bool acquire(const std::string& name);

 private:
  std::string name_;
  std::unique_ptr<InstanceLock> lock_;
};

// Whether a call-out of the network runs in this process.
bool network_busy_here(const std::string& name);

}  // namespace tarq
