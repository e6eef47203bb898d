#include "transfer/crc.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarq {
namespace {

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The published check values of both CRCs ("123456789"), and the empty input.
TEST(Crc, CheckValues) {
  EXPECT_EQ(crc16_of(bytes("123456789"), 9), 0x31C3);
  EXPECT_EQ(crc32_of(bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(crc16_of(bytes(""), 0), 0);
  EXPECT_EQ(crc32_of(bytes(""), 0), 0u);
  static_assert(kCrc16Table[1] == 0x1021 && kCrc32Table[1] == 0x77073096u, "tables are built by the compiler");
}

}  // namespace
}  // namespace tarq
