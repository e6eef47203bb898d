// Arbitrary bytes as a raw deflate stream (the first two bytes give the
// output capacity): no crash, no write past the buffer, and a stream that
// decodes to n bytes decodes the same into exactly n bytes and fails in n - 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = static_cast<size_t>(data[0]) << 8 | data[1];
  std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<unsigned char> out(capacity);
  int64_t n = tarq::inflate(stream, out.data(), out.size());
  if (n < -1 || n > static_cast<int64_t>(capacity)) std::abort();
  if (n < 0) return 0;
  std::vector<unsigned char> exact(static_cast<size_t>(n));
  if (tarq::inflate(stream, exact.data(), exact.size()) != n) std::abort();
  if (n > 0 && std::memcmp(exact.data(), out.data(), static_cast<size_t>(n)) != 0) std::abort();
  if (n > 0 && tarq::inflate(stream, exact.data(), exact.size() - 1) != -1) std::abort();
  return 0;
}
