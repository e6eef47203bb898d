#pragma once

#include <cstdint>
#include <string_view>

namespace tarq {

// The standard CRC-32 of ZIP archives: reflected polynomial 0xEDB88320,
// initial value all ones, result complemented.
uint32_t crc32(std::string_view data);

// Continues a CRC over more data: crc32_update(crc32(a), b) == crc32(a + b).
// Start with 0.
uint32_t crc32_update(uint32_t crc, std::string_view data);

}  // namespace tarq
