#include "transfer/crc.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// Eight bytes at a time gives what one at a time gives, at every length and
// alignment.
TEST(Crc, BlockMatchesBytewise) {
  uint8_t data[300];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7919 + (i >> 3));
  for (size_t start : {0, 1, 3}) {
    for (size_t length : {0, 1, 7, 8, 9, 64, 255, 296}) {
      uint32_t bytewise = 0xFFFFFFFFu;
      for (size_t i = 0; i < length; ++i) bytewise = crc32_update(bytewise, data[start + i]);
      EXPECT_EQ(crc32_update_block(0xFFFFFFFFu, data + start, length), bytewise) << start << " " << length;
    }
  }
}

}  // namespace
}  // namespace tarq
