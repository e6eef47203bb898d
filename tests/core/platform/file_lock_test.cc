#include "core/platform/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/thread.h"

extern char** environ;

namespace tarq::file_lock_test {
namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char templ[] = "/tmp/tarq-lock-XXXXXX";
    path = mkdtemp(templ) ? templ : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// file_lock_helper running in its own process, its stdout on a pipe. Killed
// and reaped when the test lets go of it early.
struct Helper {
  pid_t pid = -1;
  int out = -1;

  explicit Helper(std::vector<std::string> args) {
    std::string exe = std::string(TARQ_BUILD_DIR) + "/file_lock_helper";
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    out = p[0];
  }
  ~Helper() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // True when the helper printed "held" within ms milliseconds.
  bool held_within(int ms) {
    pollfd pfd = {out, POLLIN, 0};
    if (poll(&pfd, 1, ms) != 1) return false;
    char buf[16] = {};
    return read(out, buf, sizeof buf - 1) > 0 && std::string(buf) == "held\n";
  }
  // Exit code, or -1 when it did not end normally.
  int wait() {
    int status = 0;
    pid_t r = waitpid(pid, &status, 0);
    pid = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

bool bump_counter(const std::string& path) {
  UniqueFd fd = open_fd(path, O_RDWR | O_CREAT, 0644);
  if (!fd.valid()) return false;
  char buf[32] = {};
  if (read_at(fd.get(), buf, sizeof buf - 1, 0) < 0) return false;
  std::string next = std::to_string(std::atol(buf) + 1);
  return fd_truncate(fd.get(), 0) == 0 &&
         write_at(fd.get(), next.data(), next.size(), 0) == static_cast<int64_t>(next.size());
}

TEST(FileLockProcess, SecondProcessWaitsForTheHolder) {
  TempDir dir;
  file_lock_init(dir.path);
  std::string marker = dir.path + "/released";
  Helper helper({"hold", dir.path, "400", marker});
  ASSERT_GT(helper.pid, 0);
  ASSERT_TRUE(helper.held_within(10000));

  file_lock_enter();
  // The helper creates the marker just before it lets go (after holding the
  // lock 400 ms): seeing it now proves this process waited for the holder,
  // however slowly either process ran.
  EXPECT_TRUE(file_exists(marker));
  file_lock_leave();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_TRUE(file_exists(dir.path + "/TARQ.LCK"));
}

TEST(FileLockProcess, NestedHoldKeepsOtherProcessOutUntilOutermostLeave) {
  TempDir dir;
  file_lock_init(dir.path);
  file_lock_enter();
  file_lock_enter();  // recursion within one thread does not block
  file_lock_leave();
  Helper helper({"hold", dir.path, "0", dir.path + "/marker"});
  ASSERT_GT(helper.pid, 0);
  EXPECT_FALSE(helper.held_within(400)) << "the lock was given away at depth 1";
  file_lock_leave();
  EXPECT_TRUE(helper.held_within(10000));
  EXPECT_EQ(helper.wait(), 0);
}

TEST(FileLockProcess, LockFileDescriptorIsCloseOnExec) {
  TempDir dir;
  file_lock_init(dir.path);
  FileLockGuard lock;
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
    if (ec || target.filename() != "TARQ.LCK") continue;
    int fd = std::atoi(e.path().filename().c_str());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
    ++seen;
  }
  EXPECT_EQ(seen, 1);
}

// A key held in another process keeps that key only.
TEST(FileLockProcess, KeysAreLockedOneByOne) {
  TempDir dir;
  file_lock_init(dir.path);
  Helper helper({"hold", dir.path, "600", dir.path + "/marker", "/board/DB/GENERAL"});
  ASSERT_GT(helper.pid, 0);
  ASSERT_TRUE(helper.held_within(10000));
  int64_t t0 = monotonic_ms();
  {
    FileLockGuard other("/board/DB/EMAIL");
    FileLockGuard general;
    EXPECT_LT(monotonic_ms() - t0, 300) << "another key or the general lock waited for the holder";
  }
  {
    FileLockGuard same("/board/DB/GENERAL");
    EXPECT_TRUE(file_exists(dir.path + "/marker"));
  }
  EXPECT_EQ(helper.wait(), 0);
}

// Reads of a key share it between processes; a write waits for them all,
// and a read waits for a write.
TEST(FileLockProcess, ReadsShareAKeyAndWritesWaitForThem) {
  TempDir dir;
  file_lock_init(dir.path);
  const std::string key = "/board/DB/GENERAL";
  {
    FileLockGuard read(key, LockMode::kRead);
    Helper reader({"hold", dir.path, "0", dir.path + "/read", key, "read"});
    ASSERT_GT(reader.pid, 0);
    EXPECT_TRUE(reader.held_within(10000)) << "a reader in another process waited for this one";
    EXPECT_EQ(reader.wait(), 0);
    Helper writer({"hold", dir.path, "0", dir.path + "/write", key});
    ASSERT_GT(writer.pid, 0);
    EXPECT_FALSE(writer.held_within(400)) << "a writer in another process entered beside a reader";
  }
  Helper writer({"hold", dir.path, "500", dir.path + "/written", key});
  ASSERT_GT(writer.pid, 0);
  ASSERT_TRUE(writer.held_within(10000));
  {
    FileLockGuard read(key, LockMode::kRead);
    EXPECT_TRUE(file_exists(dir.path + "/written")) << "a read entered beside another process's write";
  }
  EXPECT_EQ(writer.wait(), 0);
}

// Inside this process: readers hold a key together, a writer waits for them,
// readers that come while a writer waits queue behind it, but a reader's own
// nested read does not (the writer would wait for it for ever).
TEST(FileLockThreads, ReadersShareAKeyAndAWaitingWriterGoesFirst) {
  const std::string key = "STORE-READ";
  std::optional<FileLockGuard> first;
  first.emplace(key, LockMode::kRead);
  std::atomic<bool> second_read{false}, wrote{false}, late_read{false};
  std::thread reader([&] {
    FileLockGuard read(key, LockMode::kRead);
    second_read = true;
  });
  reader.join();
  EXPECT_TRUE(second_read.load()) << "a second reader waited for the first";

  std::thread writer([&] {
    FileLockGuard write(key);
    wrote = true;
    sleep_ms(100);
  });
  sleep_ms(100);
  EXPECT_FALSE(wrote.load()) << "a writer entered beside a reader";
  std::thread late([&] {
    FileLockGuard read(key, LockMode::kRead);
    late_read = true;
    EXPECT_TRUE(wrote.load()) << "a reader went ahead of the waiting writer";
  });
  {
    FileLockGuard nested(key, LockMode::kRead);  // must not wait behind the writer
  }
  sleep_ms(100);
  EXPECT_FALSE(late_read.load());
  first.reset();
  writer.join();
  late.join();
  EXPECT_TRUE(wrote.load());
  EXPECT_TRUE(late_read.load());
}

// A read inside this thread's own write hold nests in it and keeps it.
TEST(FileLockThreads, ReadInsideOwnWriteNestsInIt) {
  const std::string key = "STORE-NEST";
  std::atomic<bool> other_read{false};
  std::thread other;
  {
    FileLockGuard write(key);
    { FileLockGuard read(key, LockMode::kRead); }
    other = std::thread([&] {
      FileLockGuard read(key, LockMode::kRead);
      other_read = true;
    });
    sleep_ms(100);
    EXPECT_FALSE(other_read.load()) << "the nested read let the write go";
  }
  other.join();
  EXPECT_TRUE(other_read.load());
}

TEST(FileLockDeathTest, WriteInsideOwnReadAborts) {
  EXPECT_DEATH(
      {
        FileLockGuard read("STORE-UPGRADE", LockMode::kRead);
        FileLockGuard write("STORE-UPGRADE");
      },
      "inside a read hold");
}

// Threads holding different keys run side by side; the same key, nested,
// excludes other threads until the outermost guard goes.
TEST(FileLockThreads, KeysDoNotWaitForEachOther) {
  std::optional<FileLockGuard> held;
  held.emplace("STORE-A");
  std::atomic<bool> other_key{false}, same_key{false};
  std::thread b([&] {
    FileLockGuard lock("STORE-B");
    FileLockGuard general;  // a key's holder may take the general lock
    other_key = true;
  });
  b.join();
  EXPECT_TRUE(other_key.load());
  std::thread a;
  {
    FileLockGuard nested("STORE-A");
    a = std::thread([&] {
      FileLockGuard lock("STORE-A");
      same_key = true;
    });
    sleep_ms(100);
    EXPECT_FALSE(same_key.load());
  }
  sleep_ms(100);
  EXPECT_FALSE(same_key.load()) << "let go at the inner guard";
  held.reset();
  a.join();
  EXPECT_TRUE(same_key.load());
}

TEST(FileLockThreads, RecursiveInProcessAndExcludesOtherThreads) {
  file_lock_enter();
  file_lock_enter();
  std::atomic<bool> got{false};
  std::thread other([&] {
    FileLockGuard lock;
    got = true;
  });
  file_lock_leave();
  sleep_ms(150);
  EXPECT_FALSE(got.load()) << "another thread entered while the lock was held once";
  file_lock_leave();
  other.join();
  EXPECT_TRUE(got.load());
}

// Read-modify-write of one counter file from threads here and from two other
// processes: every increment must survive.
TEST(FileLockThreads, CounterUnderLockLosesNoUpdate) {
  TempDir dir;
  file_lock_init(dir.path);
  const std::string counter = dir.path + "/COUNTER";
  const int kPerWorker = 300, kThreads = 4, kProcesses = 2;

  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < kProcesses; ++i) {
    helpers.push_back(std::make_unique<Helper>(
        std::vector<std::string>{"count", dir.path, std::to_string(kPerWorker)}));
    ASSERT_GT(helpers.back()->pid, 0);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerWorker; ++i) {
        FileLockGuard outer;
        FileLockGuard inner;  // nesting must not release anything early
        if (!bump_counter(counter)) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (auto& h : helpers) EXPECT_EQ(h->wait(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(read_whole_file(counter), std::to_string(kPerWorker * (kThreads + kProcesses)));
}

}  // namespace
}  // namespace tarq::file_lock_test
