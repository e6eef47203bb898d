#include "core/platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace tarq {

bool random_bytes(void* out, size_t length) {
  auto* p = static_cast<unsigned char*>(out);
  while (length > 0) {
    // Requests above 256 bytes may return short; interrupted ones retry.
    const ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace tarq
