#include "users/user_sessions.h"

#include <array>
#include <mutex>

#include "core/config/config.h"
#include "users/user_db.h"

namespace tarq {

namespace {

// User numbers by channel, written only under g_lock together with the
// channel's logged_on flag. A stale entry of an ended session does not count
// because that session's logged_on is clear.
std::mutex g_lock;
std::array<int, kChannelCount> g_user_on{};

int find_locked(int user_number, int except_channel) {
  if (user_number <= 0) return -1;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (ch == except_channel || g_user_on[ch] != user_number) continue;
    Context* other = channel_context(ch);
    if (other && other->in_use.load() && other->logged_on.load()) return ch;
  }
  return -1;
}

}  // namespace

int find_user_channel(int user_number) {
  std::lock_guard<std::mutex> lock(g_lock);
  return find_locked(user_number, -1);
}

bool claim_user_session(Context& c, const UserRecord& record) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!is_sysop(record) && find_locked(record.number, c.channel) >= 0) return false;
  c.user = record;
  if (c.channel >= 0 && c.channel < kChannelCount) g_user_on[c.channel] = record.number;
  mark_logged_on(c);
  return true;
}

int save_session_user(const Context& context) {
  UserRecord copy = context.user;
  if (context.stored_security_level >= 0) copy.security_level = context.stored_security_level;
  return save_user(copy);
}

}  // namespace tarq
