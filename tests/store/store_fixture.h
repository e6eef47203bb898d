#pragma once

// A fresh Database folder per test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/fs.h"
#include "store/record_store.h"
#include "store_test_util.h"

extern char** environ;

namespace tarq::store_test {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tarq-store-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    std::filesystem::create_directories(dir_ + "/UPLOAD");
    use_folder(dir_, hold_days_);
  }
  void TearDown() override {
    db_set_pack_probe(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& file) const { return dir_ + "/" + file; }

  // Appends a record titled `title` with a body made from it; returns its position.
  int add(const std::string& store, const std::string& title, uint32_t flags = 0, int64_t posted = 0) {
    BaseRecord rec;
    rec.title = title;
    rec.flags = flags;
    rec.posted = posted;
    return db_append(store, rec, make_body(title, 1));
  }

  // Titles of the store in position order.
  std::vector<std::string> titles(const std::string& store) const {
    std::vector<std::string> out;
    int n = db_count(store);
    for (int p = 1; p <= n; ++p) {
      BaseRecord rec;
      out.push_back(db_read(store, p, rec) == 0 ? rec.title : "<unreadable>");
    }
    return out;
  }

  std::string dir_;
  int hold_days_ = 0;
};

// Runs the helper program; returns its wait status and fills its output.
inline int run_helper(const std::vector<std::string>& args, std::string* output) {
  std::string program = std::string(TARQ_BUILD_DIR) + "/record_store_helper";
  std::string out_file = args[1] + ".out";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = read_whole_file(out_file).value_or("");
  std::filesystem::remove(out_file);
  return status;
}

}  // namespace tarq::store_test
