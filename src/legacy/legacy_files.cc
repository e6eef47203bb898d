#include "legacy/legacy_files.h"

#include <algorithm>
#include <optional>

#include "core/platform/fs.h"
#include "core/platform/real_path.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr const char* kScriptExtensions = "|FB|V|";
constexpr const char* kTextExtensions = "|MNU|RIP|QXG|ANS|ASC|S|STR|PDM|BMP|ICO|HLP|";
constexpr const char* kMainExtensions = "|CFG|LST|";
constexpr const char* kCommentFile = "ZIPCOMNT.TXT";
// Settings of the predecessor that are translated or have no meaning here.
constexpr const char* kNotCopied[] = {"MAIN.CFG",     "DATABASE.CFG", "DBGROUP.CFG",
                                      "CHANNELS.CFG", "CHANNELX.CFG", "MODEMS.CFG"};

// The same folder: equal ignoring case, or the same folder on disk.
bool same_folder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (equals_nocase(a, b)) return true;
  std::optional<std::string> ra = real_path(a), rb = real_path(b);
  return ra && rb && *ra == *rb;
}

bool lies_in(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || path[root.size()] == '/');
}

// The bytes of the entry when it is a regular file inside `root` (the import
// folder as it is on disk), following a link only to such a file.
std::optional<std::string> read_source(const std::string& path, const std::string& root, bool& refused) {
  refused = false;
  std::optional<std::string> resolved = real_path(path);
  if (!resolved || !lies_in(*resolved, root)) {
    refused = true;
    return std::nullopt;
  }
  std::optional<std::string> bytes = read_regular_file(*resolved, true);
  if (!bytes && !is_regular_file(*resolved)) refused = true;
  return bytes;
}

}  // namespace

std::string legacy_destination(const std::string& name, const Config& c) {
  for (const char* skip : kNotCopied)
    if (name == skip) return {};
  if (has_extension_in_list(name, kScriptExtensions)) return c.Scripts;
  if (name == kCommentFile) return c.Main;
  if (has_extension_in_list(name, kTextExtensions) || has_extension_in_list(name, "|TXT|")) return c.Text;
  if (has_extension_in_list(name, kMainExtensions)) return c.Main;
  return {};
}

LegacyCopyResult copy_legacy_files(const std::string& folder, const Config& c) {
  LegacyCopyResult result;
  make_folders(c.Scripts);
  make_folders(c.Text);
  const std::optional<std::string> root = real_path(folder);
  if (!root) return result;

  std::vector<std::string> sources{folder};
  for (const char* sub : {"V", "TXT", "DATA"}) sources.push_back(resolve_case(join_path(folder, sub)).value_or(""));
  for (const std::string& source : sources) {
    if (source.empty() || !is_directory(source)) continue;
    if (same_folder(source, c.Text) || same_folder(source, c.Scripts) || same_folder(source, c.Data)) continue;
    std::vector<DirEntry> entries = list_folder(source);
    // In name order, so that two names for one destination meet the same way every run.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const DirEntry& entry : entries) {
      if (entry.is_folder) continue;
      const std::string name = to_upper(entry.name);
      const std::string dest_folder = legacy_destination(name, c);
      if (dest_folder.empty()) continue;
      const std::string src = join_path(source, entry.name);
      const std::string dest = resolve_case(join_path(dest_folder, name)).value_or(join_path(dest_folder, name));
      if (equals_nocase(dest, src)) continue;
      if (auto rd = real_path(dest), rs = real_path(src); rd && rs && *rd == *rs) continue;
      bool refused = false;
      std::optional<std::string> bytes = read_source(src, *root, refused);
      if (!bytes) {
        (refused ? result.refused : result.failed).push_back(src);
        continue;
      }
      if (write_file_atomic(dest, *bytes) != 0) {
        result.failed.push_back(src);
        continue;
      }
      ++result.copied;
    }
  }
  return result;
}

}  // namespace tarq
