#include "session/session_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/socket.h"
#include "core/util/dates.h"
#include "core/util/log.h"
#include "session/output.h"
#include "session/telnet_out.h"
#include "users/user_db.h"
#include "users/user_sessions.h"
#include "users/user_updates.h"

namespace tarq {

namespace {

std::atomic<LoginStep> g_login_step{nullptr};

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void set_login_step(LoginStep step) { g_login_step = step; }
LoginStep login_step() { return g_login_step.load(); }

int hang_up(Context& c, HangUpReason reason) {
  flush_output(c);
  c.hung_up = 1;
  if (c.hangup_point_valid) throw HangUp{reason};
  return 0;
}

int charge_logoff(Context& c) {
  apply_user_update(c);  // a sysop's edit made while online is kept, not undone
  if (!c.logged_on.load()) return -1;
  // Time online on the monotonic clock when the login recorded it, so a
  // clock change during the call cannot charge a negative or huge amount.
  int64_t seconds = c.logon_ms > 0 ? (monotonic_ms() - c.logon_ms) / 1000 : now_seconds() - c.logon_time;
  const int minutes = static_cast<int>(std::clamp<int64_t>(seconds / 60, 0, 0x7fffffff));
  UserRecord& u = c.user;
  u.minutes_today = clamp32(int64_t{u.minutes_today} + minutes);
  u.total_minutes = clamp32(int64_t{u.total_minutes} + minutes);
  const int cost = cfg().CostPerMinute;
  if (cost > 0 && !is_sysop(u)) {
    u.credits = clamp32(int64_t{u.credits} - int64_t{minutes} * cost);
  }
  save_session_user(c);
  log_line(c.channel, "%s logged off (%d min)", u.handle.c_str(), minutes);
  return minutes;
}

Context& session_driver(Context& c) {
  c.connect_time = c.last_input_time = now_seconds();
  c.connect_ms = c.last_input_ms = monotonic_ms();
  c.hangup_point_valid = 1;
  try {
    if (c.local == 0) telnet_startup(c);
    if (LoginStep step = login_step()) step(c);
  } catch (const HangUp&) {
    // The session ends here whatever it was doing; what it held is RAII.
  }
  c.hangup_point_valid = 0;
  flush_output(c);

  charge_logoff(c);

  context_destroy(c);
  c.logged_on = 0;
  if (c.local == 0 && c.socket >= 0) {
    Socket closing(c.socket);
    c.socket = -1;
  }
  close_message_queue(c);
  return c;
}

}  // namespace tarq
