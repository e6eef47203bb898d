#include "users/first_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform/log.h"
#include "users/passwords.h"
#include "users_fixture.h"

namespace tarq {
namespace {

using FirstUser = users_test::UsersFolder;

// The password from the one announcement on standard output.
std::string announced_password(const std::string& out) {
  const std::string mark = "initial password: ";
  size_t at = out.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  return out.substr(at, out.find('\n', at) - at);
}

TEST_F(FirstUser, CreatesTheSysopWithARandomPassword) {
  log_set_folder(dir);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_first_user(), 1);
  std::string out = testing::internal::GetCapturedStdout();
  std::string password = announced_password(out);
  ASSERT_EQ(password.size(), 10u) << out;
  EXPECT_NE(out.find("change it"), std::string::npos) << out;

  UserRecord u;
  ASSERT_EQ(load_user(1, u), 0);
  EXPECT_EQ(u.handle, "Grace Hopper");
  EXPECT_EQ(u.real_name, "Grace Hopper");
  EXPECT_EQ(u.security_level, 255);
  EXPECT_EQ(u.daily_minutes, 999);
  EXPECT_EQ(u.access_flags, 0x3FFFFFF);
  EXPECT_EQ(u.credits, 25);  // new-user defaults otherwise
  EXPECT_EQ(u.page_length, 24);
  EXPECT_TRUE(u.must_change_password);
  EXPECT_EQ(u.password, "");
  EXPECT_TRUE(check_password(u, password));
  std::string lower = password;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(check_password(u, lower));

  // Never in the file or the log.
  EXPECT_EQ(read_raw().find(password), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == "USERS.DAT") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find(password), std::string::npos) << e.path();
  }
}

TEST_F(FirstUser, ExistingUsersAreLeftAlone) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(ensure_first_user(), 1);
  std::string first_out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(add("Second"), 2);
  std::string before = read_raw();

  testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_first_user(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // shown once only
  EXPECT_EQ(read_raw(), before);
}

TEST_F(FirstUser, EmptySysopNameStillMakesALiveAccount) {
  Config c = cfg();
  c.SysOp = "  ";
  config_publish(c);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_first_user(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(find_user("sysop"), 1);
}

TEST_F(FirstUser, UnreadableFileIsReported) {
  std::filesystem::create_directory(users_path());
  testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_first_user(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FirstUser, TwoRunsGiveDifferentPasswords) {
  testing::internal::CaptureStdout();
  ensure_first_user();
  std::string a = announced_password(testing::internal::GetCapturedStdout());
  std::filesystem::remove(users_path());
  testing::internal::CaptureStdout();
  ensure_first_user();
  std::string b = announced_password(testing::internal::GetCapturedStdout());
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarq
