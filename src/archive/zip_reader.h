#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// Largest member this system unpacks (64 MiB): members are unpacked whole in
// memory.
inline constexpr uint32_t kZipMemberLimit = 67108864;

// One central directory entry, as the walk hands it on.
struct ZipMember {
  std::string name;  // as stored, at most 255 bytes
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t packed_size = 0;
  uint32_t size = 0;
  uint32_t local_offset = 0;
};

// Called for each member with the whole archive; returns true to stop.
using ZipVisitor = std::function<bool(const ZipMember& member, std::string_view archive)>;

// Reads the archive at path whole and walks its central directory. 0 after
// a walk (also of an archive without members), -1 when the file cannot be
// read or is no ZIP archive (shorter than 22 bytes, not beginning with a
// local header, or without an end record in its last 64 KiB).
int zip_walk(const std::string& path, const ZipVisitor& visit);

// The same over an archive already in memory.
int zip_walk_archive(std::string_view archive, const ZipVisitor& visit);

// The member's bytes (size bytes; std::string keeps a NUL after them), or
// nullopt when the local header is missing, the data runs past the archive,
// the size passes size_limit, the method is neither stored nor deflate, or
// the data does not unpack to exactly the stored size. The CRC is not
// checked here (see zip_unpack_member).
std::optional<std::string> zip_read_member(std::string_view archive, const ZipMember& member,
                                           uint32_t size_limit = kZipMemberLimit);

}  // namespace tarq
