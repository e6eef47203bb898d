// Installs the crash handler for the folder given and then faults the way the
// second argument says: "segv" (null write), "abort", "thread" (null write on
// a second thread), "fpe" (integer division by zero).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "core/platform/crash.h"

namespace {

void restore_terminal() {
  static const char kText[] = "restore hook ran\n";
  ssize_t n = write(2, kText, sizeof kText - 1);
  (void)n;
}

// The sanitizer build must fault for real rather than report the store itself.
__attribute__((noinline, no_sanitize("undefined"))) void write_null() {
  // Through a volatile pointer so the compiler cannot prove it null and drop it.
  volatile int* volatile p = nullptr;
  *p = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b) {
  volatile int x = a, y = b;
  return x / y;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (tarq::crash_install(argv[1]) != 0) return 3;
  tarq::crash_set_restore_hook(restore_terminal);
  printf("pid %d\n", static_cast<int>(getpid()));
  fflush(stdout);
  if (strcmp(argv[2], "segv") == 0) write_null();
  if (strcmp(argv[2], "abort") == 0) abort();
  if (strcmp(argv[2], "fpe") == 0) return divide(1, 0);
  if (strcmp(argv[2], "thread") == 0) {
    std::thread t([] {
      tarq::crash_thread_init();
      write_null();
    });
    t.join();
  }
  return 0;  // no fault: the test sees a clean exit and no report
}
