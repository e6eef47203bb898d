#include "core/platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "core/platform/clock.h"

namespace tarq {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Counts finished thread bodies and lets the test wait for them.
struct Done {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  void mark() {
    std::lock_guard<std::mutex> g(mu);
    ++count;
    cv.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return count >= n; });
  }
};

TEST(StartThreadThreads, StackIsOneMebibyteAndThreadIsDetached) {
  auto done = std::make_shared<Done>();
  auto stack = std::make_shared<size_t>(0);
  auto detach = std::make_shared<int>(-1);
  ASSERT_EQ(start_thread([=] {
              pthread_attr_t attr;
              if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                void* base;
                size_t size = 0;
                pthread_attr_getstack(&attr, &base, &size);
                *stack = size;
                pthread_attr_getdetachstate(&attr, detach.get());
                pthread_attr_destroy(&attr);
              }
              done->mark();
            }),
            0);
  ASSERT_TRUE(done->wait_for(1));
  EXPECT_EQ(*stack, 1048576u);
  EXPECT_EQ(*detach, PTHREAD_CREATE_DETACHED);
}

TEST(StartThreadThreads, EachThreadRunsItsOwnFunction) {
  auto done = std::make_shared<Done>();
  auto sum = std::make_shared<std::atomic<int>>(0);
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(start_thread([=] {
                *sum += i;
                done->mark();
              }),
              0);
  }
  ASSERT_TRUE(done->wait_for(20));
  EXPECT_EQ(sum->load(), 210);
  EXPECT_EQ(start_thread(std::function<void()>()), -1);
}

// When threads can no longer be created (address space limit), start_thread
// reports -1 and frees the function it was given. Every started thread keeps
// its own copy of the captured token, so the token's use count shows exactly
// whether a failed start leaked one.
TEST(StartThread, FailedStartFreesTheFunction) {
  if (kSanitized) GTEST_SKIP() << "an address space limit does not fit the sanitizers";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 8 * 1048576;
    struct rlimit lim = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    auto token = std::make_shared<int>(0);
    long started = 0;
    for (int i = 0; i < 1000; ++i) {
      if (start_thread([token] {
            for (;;) sleep_ms(1000);
          }) != 0) {
        _exit(token.use_count() == 1 + started ? 0 : 1);
      }
      ++started;
    }
    _exit(2);  // never failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: record leaked, 2: start never failed, 3: no limit";
}

TEST(Clock, SleepWaitsAtLeastTheTimeAndMonotonicMeasuresIt) {
  int64_t t0 = monotonic_ms();
  sleep_ms(60);
  int64_t t1 = monotonic_ms();
  EXPECT_GE(t1 - t0, 60);
  EXPECT_LT(t1 - t0, 5000);
  sleep_ms(0);
  sleep_ms(-5);
  EXPECT_LT(monotonic_ms() - t1, 50);
}

}  // namespace
}  // namespace tarq
