#include "users/first_user.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace tarq {

namespace {

constexpr int kFirstUserLevel = 255;
constexpr int kFirstUserMinutes = 999;
constexpr int32_t kAllAccessFlags = (1 << 26) - 1;  // A-Z
constexpr size_t kInitialPasswordLength = 10;
// An empty SysOp would make user 1 a deleted slot.
constexpr const char* kFallbackSysopName = "Sysop";

std::atomic<bool> g_issued{false};

}  // namespace

int ensure_first_user() {
  // One hold of the lock: two programs starting at once create one account.
  UsersLock lock;
  int count = user_count();
  if (count != 0) return count;

  UserRecord user;
  new_user_defaults(user);
  std::string name(trim(cfg().SysOp));
  if (name.empty()) name = kFallbackSysopName;
  user.handle = cut(name, kHandleWidth);
  user.real_name = cut(name, kRealNameWidth);
  user.security_level = kFirstUserLevel;
  user.daily_minutes = kFirstUserMinutes;
  user.access_flags = kAllAccessFlags;

  std::string password = generate_password(kInitialPasswordLength);
  if (password.empty() || !set_password(user, password)) return -1;
  user.must_change_password = true;
  if (append_user(user) < 0) return -1;

  std::printf("Created user #%d, %s, with the initial password: %s\n", user.number,
              user.handle.c_str(), password.c_str());
  std::printf("Log in as %s with this password and change it at once; it is not shown again.\n",
              user.handle.c_str());
  std::fflush(stdout);
  g_issued.store(true);
  return user_count();
}

bool first_user_issued() { return g_issued.load(); }

}  // namespace tarq
