#include "core/platform/thread.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <memory>

#include "core/platform/crash.h"

namespace tarq {

namespace {

struct ThreadStart {
  std::function<void()> fn;
};

void* thread_main(void* arg) {
  // Take the function out and free the record before running, so a thread
  // that never returns (a session ended by exit) holds no start record.
  std::function<void()> fn;
  {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    fn = std::move(start->fn);
  }
  // Alternate signal stacks are per thread: without one, a stack overflow on
  // this thread would end the process without a crash report.
  crash_thread_init();
  fn();
  return nullptr;
}

// pthread attributes that are destroyed on every path.
struct ThreadAttr {
  pthread_attr_t attr;
  bool ok;
  ThreadAttr() : ok(pthread_attr_init(&attr) == 0) {}
  ~ThreadAttr() {
    if (ok) pthread_attr_destroy(&attr);
  }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
};

}  // namespace

int start_thread(std::function<void()> fn) {
  if (!fn) return -1;
  ThreadAttr a;
  if (!a.ok || pthread_attr_setstacksize(&a.attr, kThreadStackSize) != 0 ||
      pthread_attr_setdetachstate(&a.attr, PTHREAD_CREATE_DETACHED) != 0) {
    return -1;
  }
  auto start = std::make_unique<ThreadStart>();
  start->fn = std::move(fn);
  pthread_t id;
  if (pthread_create(&id, &a.attr, thread_main, start.get()) != 0) return -1;
  start.release();  // the new thread owns it now
  return 0;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace tarq
