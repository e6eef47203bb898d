#include "core/platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tarq {
namespace {

// Every part of the buffer is filled, at sizes around the kernel's 256-byte
// short-read boundary too: a filled run of 15 or more bytes is all zero with
// odds of 2^-120, so a zero run means that part was skipped.
TEST(RandomBytes, FillsWholeBuffersOfAnySize) {
  for (size_t size : {15u, 16u, 255u, 256u, 257u, 511u, 4096u, 100000u}) {
    std::vector<unsigned char> buffer(size, 0);
    ASSERT_TRUE(random_bytes(buffer.data(), buffer.size())) << size;
    for (size_t start = 0; start < size; start += 16) {
      // The last window may be short; make it the last 15 bytes instead.
      size_t from = size - start < 15 ? size - 15 : start;
      size_t to = from + 16 < size ? from + 16 : size;
      bool all_zero = true;
      for (size_t i = from; i < to; ++i) all_zero = all_zero && buffer[i] == 0;
      EXPECT_FALSE(all_zero) << "size " << size << ": bytes " << from << ".." << to << " left unfilled";
    }
  }
  // One byte at a time: 64 draws all zero would mean the byte is never set.
  int nonzero = 0;
  for (int i = 0; i < 64; ++i) {
    unsigned char b = 0;
    ASSERT_TRUE(random_bytes(&b, 1));
    nonzero += b != 0;
  }
  EXPECT_GT(nonzero, 0);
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
