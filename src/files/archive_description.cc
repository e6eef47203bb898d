#include "files/archive_description.h"

#include "archive/zip_reader.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/file_entries.h"

namespace tarq {

namespace {

// A description member is a few lines of text; anything larger is no
// description and is not unpacked.
constexpr uint32_t kDescriptionMemberLimit = 65536;

bool is_description_name(std::string_view stored) {
  std::string_view name = file_name_part(stored);
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  return equals_nocase(name, "FILE_ID.DIZ") || equals_nocase(name, "DESC.SDI");
}

}  // namespace

ArchiveDescription parse_archive_description(std::string_view text) {
  std::string clean(text);
  for (char& ch : clean) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 32 && ch != '\r' && ch != '\n') ch = ' ';
  }
  ArchiveDescription d;
  if (clean.size() > kLongDescriptionMax) {
    // Cut at the last line end within the limit, so no line is left half.
    size_t cut_at = clean.rfind('\n', kLongDescriptionMax - 1);
    clean.resize(cut_at == std::string::npos ? kLongDescriptionMax : cut_at + 1);
  }
  size_t i = 0;
  while (i < clean.size() && (clean[i] == '\n' || clean[i] == '\r' || clean[i] == ' ')) ++i;
  size_t end = i;
  while (end < clean.size() && clean[end] != '\r' && clean[end] != '\n' && end - i < kFileTitleMax) ++end;
  std::string_view first(clean.data() + i, end - i);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  d.short_text = std::string(first);
  d.long_text = std::move(clean);
  return d;
}

bool read_archive_description(const std::string& path, ArchiveDescription& out) {
  std::optional<std::string> text;
  bool found = false;
  int rc = zip_walk(path, [&](const ZipMember& m, std::string_view archive) {
    if (!is_description_name(m.name)) return false;
    found = true;
    text = zip_read_member(archive, m, kDescriptionMemberLimit);
    return true;
  });
  if (rc != 0 || !found || !text) return false;
  out = parse_archive_description(*text);
  return true;
}

}  // namespace tarq
