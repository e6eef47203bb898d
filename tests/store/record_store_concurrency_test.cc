#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "store/record_store.h"
#include "store_fixture.h"

namespace tarq {
namespace {

using store_test::make_body;
using store_test::StoreFixture;

using RecordStoreConcurrency = StoreFixture;

// Starts the helper appending in a second process; returns its pid.
pid_t start_appender(const std::string& dir, const std::string& store, int n, const std::string& tag) {
  std::string program = std::string(TARQ_BUILD_DIR) + "/record_store_helper";
  std::vector<std::string> args = {program, "append", dir, store, std::to_string(n), tag};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST_F(RecordStoreConcurrency, ThreadsAndAProcessAppendDistinctIncreasingNumbers) {
  const int threads = 8, per_thread = 150, per_process = 1000;
  pid_t other = start_appender(dir_, "CC", per_process, "proc");
  ASSERT_GT(other, 0);
  // Start once the other process is appending, so the two really overlap.
  while (db_count("CC") == 0) std::this_thread::yield();
  std::atomic<int> failures{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t, &failures] {
      std::string tag = "t" + std::to_string(t);
      for (int i = 0; i < per_thread; ++i) {
        BaseRecord rec;
        rec.from_name = tag;
        rec.title = std::to_string(i);
        if (db_append("CC", rec, make_body(tag, i)) <= 0) ++failures;
      }
    });
  }
  for (std::thread& th : pool) th.join();
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(failures.load(), 0);

  const int total = threads * per_thread + per_process;
  ASSERT_EQ(db_count("CC"), total);
  std::map<std::string, int> next_index;  // each writer's records arrive in its own order
  uint32_t last = 0;
  int first_proc = 0, last_proc = 0;
  for (int p = 1; p <= total; ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("CC", p, rec), 0) << p;
    if (rec.from_name == "proc") {
      if (first_proc == 0) first_proc = p;
      last_proc = p;
    }
    ASSERT_GT(rec.number, last) << p;
    last = rec.number;
    int index = std::stoi(rec.title);
    ASSERT_EQ(index, next_index[rec.from_name]++) << rec.from_name;
    ASSERT_EQ(db_body("CC", rec), make_body(rec.from_name, index)) << p;
    ASSERT_EQ(db_find("CC", rec.number), p);
  }
  EXPECT_EQ(last, static_cast<uint32_t>(total));
  // Whether the process's records interleaved with the threads' depends on
  // scheduling (a loaded machine may run them one after the other); say so
  // rather than fail, since every number and body was checked above.
  if (last_proc - first_proc + 1 <= per_process) {
    std::cout << "note: the other process did not overlap the threads this run\n";
  }
  EXPECT_EQ(next_index.size(), static_cast<size_t>(threads + 1));
}

TEST_F(RecordStoreConcurrency, PacksWhileOthersUpdateAndAppendLoseNothing) {
  const int n = 4000;
  for (int i = 1; i <= n; ++i) {
    BaseRecord rec;
    rec.title = std::to_string(i);
    rec.flags = i % 5 == 0 ? kRecordDeleted : 0;
    ASSERT_EQ(db_append("PW", rec, make_body(rec.title, i)), i);
  }
  std::vector<std::atomic<int>> bumps(n + 1);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<int> appended{0};
  std::vector<std::thread> pool;
  for (int u = 0; u < 2; ++u) {
    pool.emplace_back([u, &bumps, &stop, &failures] {
      std::mt19937 rng(u + 1);
      while (!stop.load()) {
        uint32_t number = rng() % n + 1;
        if (number % 5 == 0) continue;
        int p = db_update("PW", number, [](BaseRecord& r) { ++r.counter; return true; });
        if (p < 0) {
          ++failures;
        } else {
          ++bumps[number];
        }
      }
    });
  }
  pool.emplace_back([&] {
    for (int i = 0; i < 400; ++i) {
      BaseRecord rec;
      rec.title = "late" + std::to_string(i);
      if (db_append("PW", rec, make_body(rec.title, i)) <= 0) ++failures;
      ++appended;
    }
  });
  // Two packs at once: either may give way to the other, never both wrongly.
  std::atomic<int> packed{0};
  std::vector<std::thread> packers;
  for (int k = 0; k < 2; ++k) {
    packers.emplace_back([&] {
      for (int r = 0; r < 3; ++r) packed += db_pack("PW", 0) == 0;
    });
  }
  for (std::thread& th : packers) th.join();
  while (appended.load() < 400) std::this_thread::yield();
  stop = true;
  for (std::thread& th : pool) th.join();
  ASSERT_EQ(failures.load(), 0);
  EXPECT_GT(packed.load(), 0);
  ASSERT_EQ(db_pack("PW", 0), 0);  // drops whatever was deleted last

  ASSERT_EQ(db_count("PW"), n - n / 5 + 400);
  uint32_t last = 0;
  for (int p = 1; p <= db_count("PW"); ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("PW", p, rec), 0);
    ASSERT_GT(rec.number, last);
    last = rec.number;
    if (rec.number <= static_cast<uint32_t>(n)) {
      ASSERT_EQ(rec.title, std::to_string(rec.number));
      ASSERT_EQ(rec.counter, static_cast<uint32_t>(bumps[rec.number].load())) << rec.number;
      ASSERT_EQ(db_body("PW", rec), make_body(rec.title, static_cast<int>(rec.number)));
    } else {
      ASSERT_EQ(rec.title.rfind("late", 0), 0u);
      ASSERT_EQ(db_body("PW", rec), make_body(rec.title, std::stoi(rec.title.substr(4))));
    }
  }
  EXPECT_EQ(last, static_cast<uint32_t>(n + 400));
}

}  // namespace
}  // namespace tarq
