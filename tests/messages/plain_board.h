#pragma once

// A board without any session: folders, one topic of message bases, a file
// base and three users, for the storage functions that run without a caller.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "store/record_store.h"
#include "users/user_db.h"

namespace tarq::message_test {

// A message base callers at level 1 may read and at level 10 may write.
inline BaseDef& add_base(Config& conf, const std::string& file, const std::string& name, char group) {
  BaseDef b;
  b.File = file;
  b.Name = name;
  b.Group = group;
  b.ReadSL = 1;
  b.WriteSL = 10;
  conf.Bases.push_back(b);
  return conf.Bases.back();
}

class PlainBoard : public ::testing::Test {
 public:
  // Base indexes of the configuration.
  static constexpr int kPublic = 0;
  static constexpr int kPrivate = 1;   // Private = 1, NameUsed = 1 (real name)
  static constexpr int kAnon = 2;      // NameUsed = 2
  static constexpr int kFileBase = 3;  // in a file topic

  void SetUp() override {
    char tmpl[] = "/tmp/tarq-plain-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* sub : {"main", "text", "data", "db"}) std::filesystem::create_directories(dir_ + "/" + sub);
    config_set_defaults(conf_);
    conf_.Main = dir_ + "/main";
    conf_.Text = dir_ + "/text";
    conf_.Data = dir_ + "/data";
    conf_.Database = dir_ + "/db";
    conf_.Topics = {TopicGroup{'A', 'M', "Chatter"}, TopicGroup{'F', 'F', "Files"}};
    conf_.Bases.clear();
    add_base("PUBLIC", "Public", 'A');
    add_base("PRIVATE", "Private", 'A');
    conf_.Bases[kPrivate].Private = 1;
    conf_.Bases[kPrivate].NameUsed = 1;
    add_base("ANON", "Whispers", 'A');
    conf_.Bases[kAnon].NameUsed = 2;
    add_base("FILES", "Files", 'F');
    publish();
    log_set_folder(conf_.Data);
    file_lock_init(conf_.Data);
    alice = add_user("Alice", "Alice Liddell");
    bob = add_user("Bob", "Robert Paulson");
    carol = add_user("Carol", "Carol Danvers");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void publish() { config_publish(conf_); }

  void add_base(const std::string& file, const std::string& name, char group) {
    message_test::add_base(conf_, file, name, group);
  }

  static int add_user(const std::string& handle, const std::string& real_name) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = real_name;
    r.security_level = 10;
    return append_user(r);
  }
  static UserRecord user(int n) {
    UserRecord r;
    EXPECT_EQ(load_user(n, r), 0);
    return r;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  Config conf_;
  std::string dir_;
  int alice = 0, bob = 0, carol = 0;
};

}  // namespace tarq::message_test
