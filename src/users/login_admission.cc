#include "users/login_admission.h"

#include "core/config/config.h"
#include "users/login_guard.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace tarq {

int remote_security_level(const UserRecord& user, bool allow_remote_sysop) {
  if (is_sysop(user) && !allow_remote_sysop) return kRemoteSysopLevel;
  return user.security_level;
}

const char* admission_text(Admission admission) {
  switch (admission) {
    case Admission::kAdmitted: return "admitted";
    case Admission::kUnknownUser: return "unknown user";
    case Admission::kBadPassword: return "wrong password";
    case Admission::kNoAccess: return "no access";
    case Admission::kSystemPassword: return "sysop account needs the system password";
    case Admission::kExpired: return "account expired";
    case Admission::kMustChangePassword: return "password must be changed at a telnet login first";
  }
  return "refused";
}

AdmissionResult admit_login(std::string_view name, std::string_view password, std::string_view address,
                            std::string_view today, const std::function<bool(int64_t)>& wait_until) {
  AdmissionResult result;
  const int number = find_user(name);
  if (number == 0 || load_user(number, result.user) != 0 || result.user.handle.empty()) {
    // An unknown name costs the same wait as a wrong password, so names
    // cannot be probed faster than passwords.
    result.admission = Admission::kUnknownUser;
    if (!wait_until(login_attempt_turn(address, 0))) return result;
    login_result(address, 0, false);
    return result;
  }
  if (!wait_until(login_attempt_turn(address, number))) {
    result.admission = Admission::kBadPassword;
    return result;
  }
  bool ok;
  {
    PasswordCheckTurn slot;
    ok = check_password_and_upgrade(result.user, password);
  }
  login_result(address, number, ok);
  if (!ok) {
    result.admission = Admission::kBadPassword;
    return result;
  }
  if (!password_is_legacy(result.user) && !result.user.password_hash.empty()) {
    // A legacy clear password just became a hash: store it alone, leaving
    // the rest of the record as the file holds it.
    const UserRecord upgraded = result.user;
    update_user(number, [&upgraded](UserRecord& r) {
      if (!password_is_legacy(r)) return false;
      r.password = upgraded.password;
      r.password_hash = upgraded.password_hash;
      return true;
    });
  }
  const Config& conf = cfg();
  UserRecord& u = result.user;
  if (u.security_level < 1) {
    result.admission = Admission::kNoAccess;
  } else if (is_sysop(u) && !conf.SystemPassword.empty()) {
    result.admission = Admission::kSystemPassword;
  } else if (u.must_change_password) {
    result.admission = Admission::kMustChangePassword;
  } else if (!u.expiration.empty() && u.expiration < today) {
    result.admission = Admission::kExpired;
  } else {
    result.admission = Admission::kAdmitted;
    u.security_level = remote_security_level(u, conf.AllowRemoteSysop != 0);
  }
  return result;
}

}  // namespace tarq
