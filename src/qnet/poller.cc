#include "qnet/poller.h"

#include <condition_variable>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/thread.h"
#include "core/util/strings.h"
#include "qnet/call_out.h"
#include "qnet/network_state.h"

namespace tarq {

namespace {

constexpr int kPollIntervalMs = 60000;

struct PollerControl {
  std::mutex m;
  std::condition_variable wake;
  bool running = false;
  bool stop = false;
};

PollerControl& control() {
  static PollerControl* c = new PollerControl;  // outlives a detached poller at exit
  return *c;
}

}  // namespace

bool start_call_out(int index) {
  const std::shared_ptr<const Config> conf = cfg_snapshot();
  if (index < 0 || static_cast<size_t>(index) >= conf->Networks.size()) return false;
  const std::string name = conf->Networks[static_cast<size_t>(index)].Name;
  if (network_busy_here(name)) return false;
  return start_thread([index, name] { network_call_out(index, network_log_reporter(name)); }) == 0;
}

int poll_networks(int64_t now) {
  const std::shared_ptr<const Config> conf = cfg_snapshot();
  int started = 0;
  for (size_t i = 0; i < conf->Networks.size(); ++i) {
    const NetworkDef& net = conf->Networks[i];
    if (!net.Enabled || net.PollMinutes <= 0) continue;
    const NetworkRunState state = network_run_state(net.Name);
    if (state.busy) continue;
    const int64_t period = int64_t{net.PollMinutes} * 60;
    if (state.started == 0) {
      set_network_started(net.Name, now - period + 60);
      continue;
    }
    if (now - state.started >= period && start_call_out(static_cast<int>(i))) {
      // Marked now, so the next look does not start it again before the
      // call-out thread records its own start.
      set_network_started(net.Name, now);
      ++started;
    }
  }
  return started;
}

int poller_start() {
  PollerControl& c = control();
  {
    std::lock_guard<std::mutex> hold(c.m);
    if (c.running) return 0;
    c.running = true;
    c.stop = false;
  }
  const int r = start_thread([&c] {
    std::unique_lock<std::mutex> hold(c.m);
    while (!c.stop) {
      hold.unlock();
      poll_networks(now_seconds());
      hold.lock();
      c.wake.wait_for(hold, std::chrono::milliseconds(kPollIntervalMs), [&c] { return c.stop; });
    }
    c.running = false;
  });
  if (r != 0) {
    std::lock_guard<std::mutex> hold(c.m);
    c.running = false;
  }
  return r;
}

void poller_stop() {
  PollerControl& c = control();
  std::lock_guard<std::mutex> hold(c.m);
  c.stop = true;
  c.wake.notify_all();
}

bool network_selected(const NetworkDef& net, std::string_view name) {
  return name.empty() ? net.Enabled != 0 : equals_nocase(net.Name, name);
}

}  // namespace tarq
