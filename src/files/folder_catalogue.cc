#include "files/folder_catalogue.h"

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/archive_description.h"
#include "files/file_entries.h"

namespace tarq {

std::string files_bbs_description(std::string_view text, std::string_view name) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    size_t blank = 0;
    while (blank < line.size() && !is_blank(line[blank])) ++blank;
    if (blank == 0 || !equals_nocase(line.substr(0, blank), name)) continue;
    std::string clean(trim(line.substr(blank)));
    for (char& ch : clean)
      if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    return clip(clean, kFileTitleMax);
  }
  return {};
}

int catalogue_base_folder(int base, const std::string& uploader, int uploader_number, const Config& c) {
  if (base < 0 || base >= static_cast<int>(c.Bases.size()) || base_topic_type(base, c) != 'F') return 0;
  const std::string& folder = c.Bases[static_cast<size_t>(base)].Path;
  if (folder.empty()) return 0;
  std::string files_bbs;
  if (auto path = resolve_case(join_path(folder, "FILES.BBS")))
    files_bbs = read_whole_file(*path).value_or(std::string());
  int added = 0;
  for (const DirEntry& f : list_folder(folder)) {
    if (f.is_folder || equals_nocase(f.name, "FILES.BBS") || safe_file_name(f.name) != f.name ||
        is_duplicate_file(f.name, c))
      continue;
    ArchiveDescription d;
    read_archive_description(join_path(folder, f.name), d);
    if (d.short_text.empty()) d.short_text = files_bbs_description(files_bbs, f.name);
    if (d.short_text.empty()) continue;
    NewFileEntry e;
    e.name = f.name;
    e.description = d.short_text;
    e.long_description = d.long_text;
    e.uploader = uploader;
    e.uploader_number = uploader_number;
    if (add_file_entry(base, folder, e, c) > 0) ++added;
  }
  return added;
}

}  // namespace tarq
