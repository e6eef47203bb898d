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

// Eight tables for CRC-32 eight bytes at a time: table k gives the CRC of a
// byte followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> make_crc32_slices() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = make_crc32();
  for (size_t k = 1; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

}  // namespace crc_tables

inline constexpr std::array<uint16_t, 256> kCrc16Table = crc_tables::make_crc16();
inline constexpr std::array<uint32_t, 256> kCrc32Table = crc_tables::make_crc32();
inline constexpr std::array<std::array<uint32_t, 256>, 8> kCrc32Slices = crc_tables::make_crc32_slices();

inline constexpr uint16_t crc16_update(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
}
// The running value starts at 0xFFFFFFFF; the result is its complement.
inline constexpr uint32_t crc32_update(uint32_t crc, uint8_t b) {
  return kCrc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

// The running CRC-32 value over a block, eight bytes a step.
inline uint32_t crc32_update_block(uint32_t crc, const uint8_t* p, size_t length) {
  const auto& t = kCrc32Slices;
  while (length >= 8) {
    const uint32_t lo = crc ^ (p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = crc32_update(crc, *p++);
  return crc;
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
