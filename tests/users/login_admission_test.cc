#include <gtest/gtest.h>

#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "users/login_admission.h"
#include "users/login_guard.h"
#include "users/passwords.h"
#include "users/user_db.h"
#include "users_fixture.h"

namespace tarq::users_test {
namespace {

class LoginAdmission : public UsersFolder {
 protected:
  void SetUp() override {
    UsersFolder::SetUp();
    reset_login_guard();
  }
  void TearDown() override {
    reset_login_guard();
    UsersFolder::TearDown();
  }

  static int account(const std::string& handle, int level, const std::string& password) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.security_level = level;
    EXPECT_TRUE(set_password(r, password));
    return append_user(r);
  }
  static void change(int n, const std::function<void(UserRecord&)>& edit) {
    ASSERT_EQ(update_user(n, [&](UserRecord& r) {
      edit(r);
      return true;
    }), 0);
  }
  static void configure(const std::function<void(Config&)>& edit) {
    Config c = *cfg_snapshot();
    edit(c);
    config_publish(c);
  }
  AdmissionResult admit(const std::string& name, const std::string& password, const std::string& address = "10.0.0.1") {
    waited_until = 0;
    return admit_login(name, password, address, "20261217", [this](int64_t when) {
      waited_until = when;
      return true;
    });
  }
  int64_t waited_until = 0;
};

TEST_F(LoginAdmission, RulesOfTheTelnetLoginWithoutADialogue) {
  configure([](Config& c) { c.AllowRemoteSysop = 0; });
  const int sysop = account("Grace", kSysopLevel, "compiler");
  const int ada = account("Ada", 20, "engine");
  const int old = account("Old Timer", 20, "past");
  account("Zero", 0, "nothing");
  const int issued = account("Issued", 20, "given");
  const int gone = account("Gone", 20, "vanish");
  change(old, [](UserRecord& r) { r.expiration = "20261216"; });
  change(ada, [](UserRecord& r) { r.expiration = "20261217"; });  // expires after today
  change(issued, [](UserRecord& r) { r.must_change_password = true; });
  change(gone, [](UserRecord& r) { r.handle.clear(); });

  struct Case {
    std::string name, password;
    Admission want;
    int level;  // the level it works at when admitted
  };
  const Case cases[] = {
      {"ada", "ENGINE", Admission::kAdmitted, 20},
      {std::to_string(ada), "engine", Admission::kAdmitted, 20},
      {"Ada", "engines", Admission::kBadPassword, 0},
      {"Ada", "", Admission::kBadPassword, 0},
      {"Nobody", "engine", Admission::kUnknownUser, 0},
      {std::to_string(gone), "vanish", Admission::kUnknownUser, 0},
      {"Old Timer", "past", Admission::kExpired, 0},
      {"Zero", "nothing", Admission::kNoAccess, 0},
      {"Issued", "given", Admission::kMustChangePassword, 0},
      {"Grace", "compiler", Admission::kAdmitted, kRemoteSysopLevel},
  };
  for (const Case& c : cases) {
    reset_login_guard();
    const AdmissionResult got = admit(c.name, c.password);
    EXPECT_EQ(got.admission, c.want) << c.name << " " << admission_text(got.admission);
    if (c.want == Admission::kAdmitted) {
      EXPECT_EQ(got.user.security_level, c.level) << c.name;
    }
  }

  configure([](Config& c) { c.AllowRemoteSysop = 1; });
  EXPECT_EQ(admit("Grace", "compiler").user.security_level, kSysopLevel);
  configure([](Config& c) { c.SystemPassword = "OPEN SESAME"; });
  EXPECT_EQ(admit("Grace", "compiler").admission, Admission::kSystemPassword);
  EXPECT_EQ(admit("Ada", "engine").admission, Admission::kAdmitted);
  // The record on file keeps the sysop's own level.
  UserRecord on_file;
  ASSERT_EQ(load_user(sysop, on_file), 0);
  EXPECT_EQ(on_file.security_level, kSysopLevel);
}

TEST_F(LoginAdmission, FailuresSpaceOutTheNextAttemptFromTheAddressAndOnTheAccount) {
  account("Ada", 20, "engine");
  EXPECT_EQ(admit("Ada", "wrong", "10.0.0.1").admission, Admission::kBadPassword);
  EXPECT_LE(waited_until, monotonic_ms());  // the first attempt runs at once
  EXPECT_EQ(admit("Nobody", "x", "10.0.0.1").admission, Admission::kUnknownUser);
  EXPECT_GT(waited_until, monotonic_ms() - 100);  // the address waits now, whatever name it tries
  EXPECT_EQ(admit("Ada", "engine", "10.0.0.2").admission, Admission::kAdmitted);
  EXPECT_GT(waited_until, 0);

  // A connection that gives up waiting is not checked and counts nothing.
  bool asked = false;
  const AdmissionResult quit = admit_login("Ada", "engine", "10.0.0.3", "20261217", [&](int64_t) {
    asked = true;
    return false;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(quit.admission, Admission::kBadPassword);
}

TEST_F(LoginAdmission, LegacyClearPasswordBecomesAHashOnFile) {
  UserRecord r;
  new_user_defaults(r);
  r.handle = "Imported";
  r.security_level = 20;
  r.password = "OLDWORD";
  const int n = append_user(r);
  change(n, [](UserRecord& u) { u.posts = 41; });
  EXPECT_EQ(admit("Imported", "oldword").admission, Admission::kAdmitted);
  UserRecord on_file;
  ASSERT_EQ(load_user(n, on_file), 0);
  EXPECT_TRUE(on_file.password.empty());
  EXPECT_FALSE(on_file.password_hash.empty());
  EXPECT_EQ(on_file.posts, 41);
  EXPECT_TRUE(check_password(on_file, "OLDWORD"));
}

}  // namespace
}  // namespace tarq::users_test
