#include "users/user_sessions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/util/dates.h"
#include "users/user_db.h"
#include "users/user_merge.h"

namespace tarq {

// The caller's record as USERS.DAT held it when the session last read or
// saved it: what the session changed is the difference from it.
struct UserSessionState {
  UserRecord on_file;
};

namespace {

// Each session's admitted_user is written only under g_lock together with
// its logged_on flag. A stale number of an ended session does not count
// because that session's logged_on is clear.
std::mutex g_lock;

int find_locked(int user_number, int except_channel) {
  if (user_number <= 0) return -1;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (ch == except_channel) continue;
    Context* other = channel_context(ch);
    if (other && other->admitted_user.load() == user_number && other->in_use.load() && other->logged_on.load())
      return ch;
  }
  return -1;
}

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int find_user_channel(int user_number) {
  std::lock_guard<std::mutex> lock(g_lock);
  return find_locked(user_number, -1);
}

bool claim_user_session(Context& c, const UserRecord& record, const UserRecord* on_file) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!is_sysop(record) && find_locked(record.number, c.channel) >= 0) return false;
    c.user = record;
    c.admitted_user = record.number;
    mark_logged_on(c);
  }
  session_on_file(c) = on_file ? *on_file : record;
  return true;
}

UserRecord& session_on_file(Context& c) { return slot_state(c.slots.user_session).on_file; }

UserRecord session_user_as_stored(const Context& c) {
  UserRecord copy = c.user;
  if (c.stored_security_level >= 0) copy.security_level = c.stored_security_level;
  return copy;
}

void set_session_user(Context& c, const UserRecord& stored) {
  c.user = stored;
  if (c.stored_security_level >= 0) {
    c.stored_security_level = stored.security_level;
    c.user.security_level = std::min(stored.security_level, kSysopLevel - 1);
  }
}

int save_session_user(Context& c) {
  if (c.user.number <= 0) return -1;
  UserRecord mine = session_user_as_stored(c);
  UserRecord& base = session_on_file(c);
  if (base.number != mine.number) {
    // A session whose user was never read from the file (set up by hand)
    // has no earlier state to compare with: the record is written whole.
    if (save_user(mine) != 0) return -1;
    base = mine;
    return 0;
  }
  if (save_user_changes(base, mine) != 0) return -1;
  set_session_user(c, mine);
  return 0;
}

int charge_logoff(Context& c) {
  run_session_tasks(c);
  if (!c.logged_on.load()) return -1;
  // Time online on the monotonic clock when the login recorded it, so a
  // clock change during the call cannot charge a negative or huge amount.
  int64_t seconds =
      c.times.logon_ms > 0 ? (monotonic_ms() - c.times.logon_ms) / 1000 : now_seconds() - c.times.logon_time;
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

}  // namespace tarq
