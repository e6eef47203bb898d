#include "archive/zip_reader.h"

#include <algorithm>

#include "archive/inflate.h"
#include "archive/zip_format.h"
#include "core/platform/fs.h"

namespace tarq {

using namespace zipfmt;

namespace {

constexpr size_t kMaxName = 255;

// The end record's offset, searching back from the last place it can start;
// npos when there is none.
size_t find_end_record(std::string_view a) {
  size_t from = a.size() - kEndSize;
  size_t lowest = from > kEndSearch ? from - kEndSearch : 0;
  for (size_t at = from + 1; at-- > lowest;) {
    if (a[at] == 'P' && get32(a, at) == kEndSig) return at;
  }
  return std::string_view::npos;
}

}  // namespace

int zip_walk_archive(std::string_view a, const ZipVisitor& visit) {
  if (a.size() < kEndSize || get32(a, 0) != kLocalSig) return -1;
  size_t end = find_end_record(a);
  if (end == std::string_view::npos) return -1;

  const unsigned count = get16(a, end + kEndCount);
  size_t at = get32(a, end + kEndDirOffset);
  // Every length is checked against the archive's real size before it is
  // used; the walk stops at the first entry that does not fit.
  for (unsigned seen = 0; seen < count; ++seen) {
    if (at > a.size() || a.size() - at < kCentralSize || get32(a, at) != kCentralSig) break;
    const size_t name_len = get16(a, at + kCentralNameLen);
    const size_t extra_len = get16(a, at + kCentralExtraLen);
    const size_t comment_len = get16(a, at + kCentralCommentLen);
    if (a.size() - at - kCentralSize < name_len) break;

    ZipMember m;
    m.name.assign(a.substr(at + kCentralSize, std::min(name_len, kMaxName)));
    m.flags = get16(a, at + kCentralFlags);
    m.method = get16(a, at + kCentralMethod);
    m.crc = get32(a, at + kCentralCrc);
    m.packed_size = get32(a, at + kCentralPacked);
    m.size = get32(a, at + kCentralSize32);
    m.local_offset = get32(a, at + kCentralLocalOffset);
    if (visit(m, a)) break;
    at += kCentralSize + name_len + extra_len + comment_len;
  }
  return 0;
}

int zip_walk(const std::string& path, const ZipVisitor& visit) {
  std::optional<std::string> archive = read_whole_file(path);
  if (!archive) return -1;
  return zip_walk_archive(*archive, visit);
}

std::optional<std::string> zip_read_member(std::string_view a, const ZipMember& m,
                                           uint32_t size_limit) {
  const size_t at = m.local_offset;
  if (at > a.size() || a.size() - at < kLocalSize || get32(a, at) != kLocalSig) return std::nullopt;
  const size_t start = at + kLocalSize + get16(a, at + kLocalNameLen) + get16(a, at + kLocalExtraLen);
  if (start > a.size() || a.size() - start < m.packed_size) return std::nullopt;
  if (m.size > size_limit) return std::nullopt;

  std::string_view packed = a.substr(start, m.packed_size);
  std::string data;
  if (m.method == kStored) {
    if (m.size != m.packed_size) return std::nullopt;
    data.assign(packed);
  } else if (m.method == kDeflated) {
    data.resize(m.size);
    int64_t n = inflate(packed, reinterpret_cast<unsigned char*>(data.data()), data.size());
    if (n != static_cast<int64_t>(m.size)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return data;
}

}  // namespace tarq
