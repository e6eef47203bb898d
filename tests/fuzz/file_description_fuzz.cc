// Arbitrary bytes as an uploader's FILE_ID.DIZ or DESC.SDI, and as a FILES.BBS
// text: the descriptions must stay within what an entry holds and carry no
// control bytes but the line ends of the long text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "files/archive_description.h"
#include "files/file_entries.h"
#include "files/folder_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarq::ArchiveDescription d = tarq::parse_archive_description(text);
  if (d.short_text.size() > tarq::kFileTitleMax || d.long_text.size() > tarq::kLongDescriptionMax) std::abort();
  for (char ch : d.short_text)
    if (static_cast<unsigned char>(ch) < 32 && ch != '\t') std::abort();
  for (char ch : d.long_text)
    if (static_cast<unsigned char>(ch) < 32 && ch != '\r' && ch != '\n') std::abort();
  const size_t split = size ? data[0] % 16 : 0;
  std::string_view name = text.substr(0, std::min(split, text.size()));
  std::string desc = tarq::files_bbs_description(text, name);
  if (desc.size() > tarq::kFileTitleMax) std::abort();
  for (char ch : desc)
    if (static_cast<unsigned char>(ch) < 32) std::abort();
  return 0;
}
