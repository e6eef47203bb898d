#pragma once

#include <cstdint>

#include "session/context.h"

namespace tarq {

// How often one caller (a user number, over all its sessions) may page: a
// caller cannot keep the console beeping, not by calling again either.
inline constexpr int64_t kPageIntervalMs = 120 * 1000;

// Pages the sysop: beeps the console for up to ten seconds and opens the
// chat when the sysop answers. True when the sysop did not answer (or is
// not available) and the caller asked to leave a message instead.
bool page_sysop(Context& context);

// Milliseconds until user `user` may page again at `now_ms`; 0 when it may.
int64_t page_wait_ms(int user, int64_t now_ms);

}  // namespace tarq
