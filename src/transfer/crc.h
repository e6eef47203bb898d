#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarq {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected) and the
// standard reflected CRC-32 (0xEDB88320, initial all ones, result
// complemented). The tables are computed by the compiler: built once, never
// changed, shared by every transfer without a lock.

namespace crc_tables {

constexpr std::array<uint16_t, 256> make_crc16() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    t[i] = static_cast<uint16_t>(crc);
  }
  return t;
}

constexpr std::array<uint32_t, 256> make_crc32() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    t[i] = crc;
  }
  return t;
}

}  // namespace crc_tables

inline constexpr std::array<uint16_t, 256> kCrc16Table = crc_tables::make_crc16();
inline constexpr std::array<uint32_t, 256> kCrc32Table = crc_tables::make_crc32();

inline constexpr uint16_t crc16_update(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
}
// The running value starts at 0xFFFFFFFF; the result is its complement.
inline constexpr uint32_t crc32_update(uint32_t crc, uint8_t b) {
  return kCrc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

inline constexpr uint16_t crc16_of(const uint8_t* data, size_t length, uint16_t crc = 0) {
  for (size_t i = 0; i < length; ++i) crc = crc16_update(crc, data[i]);
  return crc;
}
inline constexpr uint32_t crc32_of(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = crc32_update(crc, data[i]);
  return ~crc;
}

}  // namespace tarq
