#include "core/platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <time.h>

#include "core/util/dates.h"

namespace tarq {

namespace {

// Read once: the clock must not jump when something changes the environment.
int64_t clock_offset() {
  static const int64_t offset = [] {
    const char* text = std::getenv("TARQ_CLOCK_OFFSET");
    if (!text || !*text) return int64_t{0};
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    return (errno == 0 && end && *end == 0) ? static_cast<int64_t>(v) : int64_t{0};
  }();
  return offset;
}

}  // namespace

int64_t monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t now_seconds() { return static_cast<int64_t>(time(nullptr)) + clock_offset(); }

std::string today_yyyymmdd() { return date_yyyymmdd(now_seconds()); }

}  // namespace tarq
