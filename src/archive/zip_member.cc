#include "archive/zip_member.h"

#include <array>

#include "archive/crc32.h"
#include "archive/zip_format.h"

namespace tarq {

namespace {

struct StatusInfo {
  ZipStatus status;
  const char* text;
  bool error;
};

// Members over the size limit show as "DAMAGED", as ever; a member that
// would pass the archive's total is an error too (a bomb, not a good file).
constexpr std::array<StatusInfo, 9> kStatuses{{
    {ZipStatus::Ok, "OK", false},
    {ZipStatus::CrcError, "CRC ERROR", true},
    {ZipStatus::Damaged, "DAMAGED", true},
    {ZipStatus::TooLarge, "DAMAGED", true},
    {ZipStatus::OverLimit, "OVER LIMIT", true},
    {ZipStatus::Encrypted, "ENCRYPTED", false},
    {ZipStatus::Unsupported, "UNSUPPORTED", false},
    {ZipStatus::BadName, "BAD NAME", true},
    {ZipStatus::WriteFailed, "WRITE ERROR", true},
}};

const StatusInfo& info(ZipStatus s) {
  for (const StatusInfo& i : kStatuses)
    if (i.status == s) return i;
  return kStatuses[2];
}

struct MethodName {
  uint16_t method;
  const char* name;
};

constexpr std::array<MethodName, 16> kMethods{{
    {0, "stored"},   {1, "shrink"},     {2, "reduce"},  {3, "reduce"},  {4, "reduce"},
    {5, "reduce"},   {6, "implode"},    {8, "deflate"}, {9, "deflate64"}, {10, "TERSE"},
    {12, "bzip2"},   {14, "LZMA"},      {93, "zstd"},   {95, "xz"},     {96, "JPEG"},
    {98, "PPMd"},
}};

}  // namespace

ZipStatus zip_unpack_member(std::string_view archive, const ZipMember& m, const ZipLimits& limits,
                            ZipBudget& budget, std::string* data) {
  data->clear();
  if (m.flags & zipfmt::kFlagEncrypted) return ZipStatus::Encrypted;
  if (m.method != zipfmt::kStored && m.method != zipfmt::kDeflated) return ZipStatus::Unsupported;
  if (m.size > limits.member_max) return ZipStatus::TooLarge;
  if (m.size > budget.left) return ZipStatus::OverLimit;
  budget.left -= m.size;
  std::optional<std::string> bytes = zip_read_member(archive, m, limits.member_max);
  if (!bytes) return ZipStatus::Damaged;
  if (crc32(*bytes) != m.crc) return ZipStatus::CrcError;
  *data = std::move(*bytes);
  return ZipStatus::Ok;
}

std::string zip_status_text(ZipStatus status, const ZipMember& member) {
  std::string text = info(status).text;
  if (status == ZipStatus::Unsupported) text += " " + zip_method_name(member.method);
  return text;
}

bool zip_status_is_error(ZipStatus status) { return info(status).error; }

std::string zip_method_name(uint16_t method) {
  for (const MethodName& m : kMethods)
    if (m.method == method) return m.name;
  return "method " + std::to_string(method);
}

}  // namespace tarq
