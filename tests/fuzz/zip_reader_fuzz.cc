// Arbitrary bytes as a ZIP archive: the walk, every member's unpacking with
// its checks, and the safe name must neither crash nor read out of bounds,
// and nothing may unpack past the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/zip_extract.h"
#include "archive/zip_member.h"
#include "archive/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  const tarq::ZipLimits limits{.member_max = 1 << 20, .archive_max = 2 << 20};
  tarq::ZipBudget budget(limits);
  uint64_t unpacked = 0;
  tarq::zip_walk_archive(archive, [&](const tarq::ZipMember& m, std::string_view a) {
    std::string bytes;
    tarq::ZipStatus status = tarq::zip_unpack_member(a, m, limits, budget, &bytes);
    if (status == tarq::ZipStatus::Ok && bytes.size() != m.size) std::abort();
    if (bytes.size() > limits.member_max) std::abort();
    unpacked += bytes.size();
    if (unpacked > limits.archive_max) std::abort();
    std::string name = tarq::zip_safe_name(m.name);
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.size() > 63 ||
        (!name.empty() && name[0] == '.'))
      std::abort();
    return false;
  });
  return 0;
}
