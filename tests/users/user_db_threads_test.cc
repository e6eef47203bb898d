#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "users/user_db.h"
#include "users_fixture.h"

namespace tarq {
namespace {

using UserDbThreads = users_test::UsersFolder;

// Every number from 1 to `total` handed out once, and each record holds the
// handle of whoever was told that number.
void expect_numbering(const std::vector<std::pair<int, std::string>>& given, int total) {
  std::set<int> numbers;
  for (const auto& [n, handle] : given) {
    EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " given twice";
    UserRecord r;
    ASSERT_EQ(load_user(n, r), 0) << n;
    EXPECT_EQ(r.handle, handle);
  }
  EXPECT_EQ(static_cast<int>(numbers.size()), total);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), total);
  EXPECT_EQ(user_count(), total);
}

TEST_F(UserDbThreads, AppendsFromThreadsGetDistinctNumbers) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::vector<std::pair<int, std::string>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got] {
      for (int i = 0; i < kEach; ++i) {
        std::string handle = "T" + std::to_string(t) + "-" + std::to_string(i);
        UserRecord r;
        new_user_defaults(r);
        r.handle = handle;
        got[t].emplace_back(append_user(r), handle);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::pair<int, std::string>> all;
  for (const auto& v : got) all.insert(all.end(), v.begin(), v.end());
  expect_numbering(all, kThreads * kEach);
}

TEST_F(UserDbThreads, OneHandleIsTakenOnce) {
  constexpr int kThreads = 8;
  std::vector<int> result(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &result] {
      UserRecord r;
      new_user_defaults(r);
      r.handle = t % 2 ? "Twin" : "TWIN";
      r.real_name = "Thread " + std::to_string(t);
      result[t] = append_user_if_available(r);
    });
  }
  for (auto& th : threads) th.join();
  int winners = 0;
  for (int n : result) winners += n > 0;
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(user_count(), 1);
}

// A second program appending at the same time (the configuration program run
// beside the server) shares the numbering through the cross-process lock.
TEST_F(UserDbThreads, AppendsFromTwoProcessesGetDistinctNumbers) {
  constexpr int kEach = 400;
  std::string cmd = std::string(TARQ_BUILD_DIR) + "/users_write_helper append '" + dir + "' " +
                    std::to_string(kEach) + " P";
  FILE* child = popen(cmd.c_str(), "r");
  ASSERT_NE(child, nullptr);

  // Start once the other program is appending, so the two really overlap.
  std::vector<std::pair<int, std::string>> all;
  int n = 0;
  ASSERT_EQ(std::fscanf(child, "%d", &n), 1);
  all.emplace_back(n, "P0");
  for (int i = 0; i < kEach; ++i) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = "Q" + std::to_string(i);
    all.emplace_back(append_user(r), r.handle);
  }
  for (int i = 1; i < kEach && std::fscanf(child, "%d", &n) == 1; ++i)
    all.emplace_back(n, "P" + std::to_string(i));
  ASSERT_EQ(pclose(child), 0);
  expect_numbering(all, 2 * kEach);
}

}  // namespace
}  // namespace tarq
