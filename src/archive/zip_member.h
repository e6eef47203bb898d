#pragma once

// Unpacking one member with every check: encryption, method, the member and
// archive limits, the unpacked size and the CRC. Listing, testing and
// extraction all go through zip_unpack_member.

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/zip_reader.h"

namespace tarq {

// A zip bomb is bounded twice: no member unpacks to more than member_max
// bytes, and no archive to more than archive_max in all (counted by the
// sizes the members declare, before any work is done on them).
struct ZipLimits {
  uint32_t member_max = kZipMemberLimit;
  uint64_t archive_max = uint64_t{256} << 20;
};

enum class ZipStatus {
  Ok,
  CrcError,     // unpacked, but the CRC-32 differs from the stored one
  Damaged,      // the data cannot be unpacked to its stored size
  TooLarge,     // larger than the member limit
  OverLimit,    // would pass the archive's total
  Encrypted,    // never unpacked
  Unsupported,  // a method other than stored and deflate
  BadName,      // the name reduces to nothing usable (extraction only)
  WriteFailed,  // the file could not be written (extraction only)
};

// The remaining total of one archive; each member unpacked takes its size.
struct ZipBudget {
  uint64_t left;
  explicit ZipBudget(const ZipLimits& limits) : left(limits.archive_max) {}
};

// Unpacks the member into *data (cleared unless Ok) and says how it went.
ZipStatus zip_unpack_member(std::string_view archive, const ZipMember& member,
                            const ZipLimits& limits, ZipBudget& budget, std::string* data);

// What a test listing shows for a member ("OK", "CRC ERROR", "DAMAGED", ...;
// an unsupported method is named: "UNSUPPORTED bzip2").
std::string zip_status_text(ZipStatus status, const ZipMember& member);

// True for the results a test listing counts as errors.
bool zip_status_is_error(ZipStatus status);

// The usual name of a compression method ("deflate", "bzip2", "LZMA", ...),
// or "method N".
std::string zip_method_name(uint16_t method);

}  // namespace tarq
