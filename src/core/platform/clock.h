#pragma once

#include <cstdint>
#include <string>

namespace tarq {

// Milliseconds on the monotonic clock, for intervals and deadlines only (it
// does not follow the wall clock, and its zero is arbitrary).
int64_t monotonic_ms();

// Wall-clock time in Unix seconds, for records, display and the timed events.
// Every reading of the wall clock goes through here, so a test can move it:
// the environment variable TARQ_CLOCK_OFFSET (whole seconds, may be negative)
// is added when set when the program starts.
int64_t now_seconds();

// "YYYYMMDD" of today (local time), the form stored in user records.
std::string today_yyyymmdd();

}  // namespace tarq
