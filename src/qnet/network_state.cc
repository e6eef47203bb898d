#include "qnet/network_state.h"

#include <map>
#include <mutex>

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "qnet/network_links.h"

namespace tarq {

namespace {

std::mutex& state_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, NetworkRunState>& states() {
  static std::map<std::string, NetworkRunState> s;
  return s;
}

}  // namespace

NetworkRunState network_run_state(const std::string& name) {
  std::lock_guard<std::mutex> hold(state_mutex());
  auto it = states().find(to_upper(name));
  return it == states().end() ? NetworkRunState{} : it->second;
}

void set_network_status(const std::string& name, const std::string& status) {
  std::lock_guard<std::mutex> hold(state_mutex());
  states()[to_upper(name)].status = cut(status, kNetworkStatusMax + 1);
}

void set_network_started(const std::string& name, int64_t started) {
  std::lock_guard<std::mutex> hold(state_mutex());
  states()[to_upper(name)].started = started;
}

bool network_busy_here(const std::string& name) { return network_run_state(name).busy; }

bool NetworkBusy::acquire(const std::string& name) {
  const std::string key = to_upper(name);
  {
    // This process first: a second thread never even opens the flag file.
    std::lock_guard<std::mutex> hold(state_mutex());
    NetworkRunState& s = states()[key];
    if (s.busy) return false;
    s.busy = true;
  }
  auto lock = std::make_unique<InstanceLock>();
  if (!make_folders(qnet_folder()) || !lock->acquire(join_path(qnet_folder(), key + ".BSY"))) {
    std::lock_guard<std::mutex> hold(state_mutex());
    states()[key].busy = false;
    return false;
  }
  lock->describe("calling out");
  name_ = key;
  lock_ = std::move(lock);
  return true;
}

NetworkBusy::~NetworkBusy() {
  if (!lock_) return;
  lock_.reset();
  std::lock_guard<std::mutex> hold(state_mutex());
  states()[name_].busy = false;
}

}  // namespace tarq
