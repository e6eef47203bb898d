#include "session/session_driver.h"

#include <vector>

#include "core/platform/clock.h"
#include "core/platform/socket.h"
#include "core/platform/wakeup.h"
#include "core/util/dates.h"
#include "session/console_mirror.h"
#include "session/output.h"
#include "session/services.h"
#include "session/telnet_out.h"

namespace tarq {

bool run_hangup_point(Context& c, const std::function<void(Context&)>& body) {
  ++c.hangup_points;
  bool returned = true;
  try {
    body(c);
  } catch (const HangUp&) {
    // The session ends here whatever it was doing; what it held is RAII.
    returned = false;
  }
  --c.hangup_points;
  return returned;
}

bool hangup_point_active(const Context& c) { return c.hangup_points > 0; }

void hang_up(Context& c, HangUpReason reason) {
  flush_output(c);
  c.hung_up = 1;
  throw HangUp{reason};
}

int wait_readable_or_woken(Context& c, std::initializer_list<int> fds, int timeout_ms) {
  std::vector<int> all(fds);
  const int wake_bit = 1 << all.size();
  all.push_back(c.wake.fd());
  int ready = wait_readable(all.data(), static_cast<int>(all.size()), timeout_ms);
  if (ready < 0) return -1;
  if (ready & wake_bit) {
    if (!c.wake.clear()) c.wake.drain();
    ready = (ready & ~wake_bit) | kSessionWoke;
  }
  return ready;
}

int wait_ready_or_woken(Context& c, std::initializer_list<WaitFor> fds, int timeout_ms) {
  std::vector<WaitFor> all(fds);
  const int wake_bit = 1 << all.size();
  all.push_back({c.wake.fd(), kWaitRead});
  int ready = wait_for(all.data(), static_cast<int>(all.size()), timeout_ms);
  if (ready < 0) return -1;
  if (ready & wake_bit) {
    if (!c.wake.clear()) c.wake.drain();
    ready = (ready & ~wake_bit) | kSessionWoke;
  }
  return ready;
}

Context& session_driver(Context& c) {
  c.times.connect_time = c.times.last_input_time = now_seconds();
  c.times.connect_ms = c.times.last_input_ms = monotonic_ms();
  run_hangup_point(c, [](Context& s) {
    if (s.local == 0 && !s.transport.raw) telnet_startup(s);
    if (auto session = services().session) session(s);
  });
  flush_output(c);

  // A sysop's edit made while online is taken before the accounting saves.
  run_session_tasks(c);
  if (auto end = services().end_of_session) end(c);

  context_destroy(c);
  c.logged_on = 0;
  if (c.local == 0 && c.socket >= 0) {
    Socket closing(c.socket);
    c.socket = -1;
  }
  close_message_queue(c);
  mirror_session_ended(c.channel);
  return c;
}

}  // namespace tarq
