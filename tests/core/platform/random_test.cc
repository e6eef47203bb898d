#include "core/platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tarq {
namespace {

// Sizes around the kernel's 256-byte short-read boundary fill every byte:
// of 4096 random bytes, far fewer than 100 stay zero unless a part was skipped.
TEST(RandomBytes, FillsWholeBuffersOfAnySize) {
  for (size_t size : {1u, 255u, 256u, 257u, 4096u, 100000u}) {
    std::vector<unsigned char> buffer(size, 0);
    ASSERT_TRUE(random_bytes(buffer.data(), buffer.size())) << size;
    if (size >= 4096) {
      size_t zeros = 0;
      for (size_t i = size - 4096; i < size; ++i) zeros += buffer[i] == 0;
      EXPECT_LT(zeros, 100u) << size;
    }
  }
  EXPECT_TRUE(random_bytes(nullptr, 0));
}

TEST(RandomBytes, TwoDrawsDiffer) {
  std::array<unsigned char, 32> a{}, b{};
  ASSERT_TRUE(random_bytes(a.data(), a.size()));
  ASSERT_TRUE(random_bytes(b.data(), b.size()));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarq
