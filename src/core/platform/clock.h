#pragma once

#include <cstdint>

namespace tarq {

// Milliseconds on the monotonic clock, for intervals and deadlines only (it
// does not follow the wall clock, and its zero is arbitrary).
int64_t monotonic_ms();

}  // namespace tarq
