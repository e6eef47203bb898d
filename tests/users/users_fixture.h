#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "users/user_db.h"

namespace tarq::users_test {

// A fresh Data folder with its own lock file, published as the configuration.
class UsersFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tarq-users-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    Config c;
    config_set_defaults(c);
    c.Data = dir;
    c.SysOp = "Grace Hopper";
    c.NewUserSL = 10;
    c.NewUserTime = 60;
    c.NewUserCredits = 25;
    config_publish(c);
    file_lock_init(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string users_path() const { return dir + "/USERS.DAT"; }

  void write_raw(const std::string& bytes) const {
    std::ofstream(users_path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string read_raw() const {
    std::ifstream in(users_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Appends a live user and returns its number.
  static int add(const std::string& handle, const std::string& real_name = "") {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = real_name;
    return append_user(r);
  }

  std::string dir;
};

}  // namespace tarq::users_test
