#include "session/time_limits.h"

#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/util/dates.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr int64_t kMinuteMs = 60000;

int64_t ms_online(const Context& c) {
  if (c.times.logon_ms > 0) return monotonic_ms() - c.times.logon_ms;
  return (now_seconds() - c.times.logon_time) * 1000;
}

}  // namespace

int minutes_online(const Context& c) {
  int64_t ms = ms_online(c);
  return ms <= 0 ? 0 : static_cast<int>(ms / kMinuteMs);
}

int time_left(const Context& c) {
  if (!c.logged_on) return 999;
  int64_t left = int64_t{c.extra_minutes} + c.user.daily_minutes - c.user.minutes_today - minutes_online(c);
  if (is_sysop(c.user) && left <= 0) left = 1;
  if (left < -999999) left = -999999;
  if (left > 999999) left = 999999;
  return static_cast<int>(left);
}

void check_time(Context& c) {
  if (!c.logged_on || c.in_door) return;
  const int left = time_left(c);
  if (left <= 0 && !is_sysop(c.user)) {
    if (!c.output.aborted) newline(c);
    show_string(c, 291, "\n\0036Your time limit has expired.\n");
    flush_output(c);
    log_line(c.channel, "%s ran out of time", c.user.handle.c_str());
    hang_up(c, HangUpReason::kTimeLimit);
  }
  if (left <= 2 && !c.times.time_warning_given) {
    c.times.time_warning_given = 1;
    if (!c.output.aborted) newline(c);
    put_textf(c, "\0036Warning: you have %d minute%s left.\0030\n", left, left == 1 ? "" : "s");
  }
}

int64_t next_time_check_ms(const Context& c, int64_t now_ms) {
  if (!c.logged_on || c.in_door || is_sysop(c.user)) return -1;
  if (c.times.logon_ms <= 0) return now_ms + kMinuteMs;
  int64_t online = now_ms - c.times.logon_ms;
  if (online < 0) online = 0;
  return c.times.logon_ms + (online / kMinuteMs + 1) * kMinuteMs;
}

int64_t check_logon_deadline(Context& c, int64_t now_ms) {
  const int limit = cfg().LogonTimeout;
  if (limit <= 0 || c.logged_on || c.local != 0 || c.times.connect_ms <= 0) return -1;
  const int64_t deadline = c.times.connect_ms + int64_t{limit} * 1000;
  if (now_ms < deadline) return deadline;
  put_text(c, "\n\0036The time to log on is up. Please call back later.\0030\n");
  flush_output(c);
  log_line(c.channel, "Logon time limit reached for %s", c.shown.remote_address.c_str());
  hang_up(c, HangUpReason::kInactivity);
}

void show_time_left(Context& c) {
  std::string when = date_long(now_seconds());  // ends in "%I:%M %p"
  std::string clock = when.size() >= 8 ? when.substr(when.size() - 8) : when;
  show_string(c, 292, "\n\n\0036Current Time: %s", {clock});
  std::string on = std::to_string(minutes_online(c));
  show_string(c, 293, "\0035Time on: %s\n\0037Time remaining: %tl\n", {on});
}

}  // namespace tarq
