#pragma once

#include <cstddef>

namespace tarq {

// Fills `out` with `length` bytes from the kernel's generator (getrandom),
// which blocks only until the pool is first seeded at boot. False, with the
// buffer in an unspecified state, when the kernel refuses.
bool random_bytes(void* out, size_t length);

}  // namespace tarq
