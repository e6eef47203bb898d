#pragma once

// The byte layout of ZIP archives as this system reads and writes them: the
// signatures and field offsets of the three records, little-endian.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq::zipfmt {

inline constexpr uint32_t kLocalSig = 0x04034B50;    // "PK", 3, 4
inline constexpr uint32_t kCentralSig = 0x02014B50;  // "PK", 1, 2
inline constexpr uint32_t kEndSig = 0x06054B50;      // "PK", 5, 6

// Local header: 30 fixed bytes, then the name and the extra field.
inline constexpr size_t kLocalSize = 30;
inline constexpr size_t kLocalVersion = 4;
inline constexpr size_t kLocalFlags = 6;
inline constexpr size_t kLocalMethod = 8;
inline constexpr size_t kLocalTime = 10;
inline constexpr size_t kLocalDate = 12;
inline constexpr size_t kLocalCrc = 14;
inline constexpr size_t kLocalPacked = 18;
inline constexpr size_t kLocalSize32 = 22;
inline constexpr size_t kLocalNameLen = 26;
inline constexpr size_t kLocalExtraLen = 28;

// Central directory entry: 46 fixed bytes, then name, extra field, comment.
inline constexpr size_t kCentralSize = 46;
inline constexpr size_t kCentralMadeBy = 4;
inline constexpr size_t kCentralVersion = 6;
inline constexpr size_t kCentralFlags = 8;
inline constexpr size_t kCentralMethod = 10;
inline constexpr size_t kCentralTime = 12;
inline constexpr size_t kCentralDate = 14;
inline constexpr size_t kCentralCrc = 16;
inline constexpr size_t kCentralPacked = 20;
inline constexpr size_t kCentralSize32 = 24;
inline constexpr size_t kCentralNameLen = 28;
inline constexpr size_t kCentralExtraLen = 30;
inline constexpr size_t kCentralCommentLen = 32;
inline constexpr size_t kCentralLocalOffset = 42;

// End of central directory record: 22 fixed bytes, then the archive comment
// (at most 65,535 bytes, so the record lies within the last 65,557 bytes).
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kEndCount = 10;  // entries in the whole archive
inline constexpr size_t kEndCountDisk = 8;
inline constexpr size_t kEndDirSize = 12;
inline constexpr size_t kEndDirOffset = 16;
inline constexpr size_t kEndCommentLen = 20;
inline constexpr size_t kEndSearch = 65536;

// General purpose flag bits.
inline constexpr uint16_t kFlagEncrypted = 0x0001;

// Methods this system decodes.
inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;

inline uint16_t get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
inline uint32_t get32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(get16(b, at)) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}
inline void put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& out, size_t at, uint32_t v) {
  put16(out, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace tarq::zipfmt
