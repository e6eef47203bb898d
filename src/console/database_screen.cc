// The Database menu: the topic and base lists, a pack now, and the automatic
// set-up that makes file bases of a folder tree.

#include <algorithm>
#include <optional>
#include <set>

#include "console/config_screens.h"
#include "console/edit_form.h"
#include "core/platform/fs.h"
#include "core/platform/real_path.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"

namespace tarq {

namespace {

constexpr size_t kScanAnswerMax = 200;

bool has_stem(const Config& c, std::string_view file) {
  return std::any_of(c.Bases.begin(), c.Bases.end(), [&](const BaseDef& b) { return equals_nocase(b.File, file); });
}

// `path` lies in `root` (both resolved) or is `root` itself.
bool inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  std::string prefix = root;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  return path.compare(0, prefix.size(), prefix) == 0;
}

void pack_now(Context& c, ConfigEditing& e) {
  // The pack works on the bases callers see: bases added here are published first.
  finish_databases(e);
  put_text(c, "Packing...\n");
  flush_output(c);
  if (auto pack = services().pack_databases) {
    int failed = pack([&c](const std::string& line) {
      put_textf(c, "  %s\n", line.c_str());
      flush_output(c);
    });
    if (failed) put_textf(c, "%d store(s) could not be packed.\n", failed);
  } else {
    put_text(c, "Database maintenance is not available in this program.\n");
  }
  put_text(c, "Done.\n");
  press_any_key(c);
}

void auto_setup(Context& c, ConfigEditing& e) {
  put_text(c, "\nScan which directory for file areas (each subdirectory becomes a file base)?\n: ");
  std::string folder;
  input_line_empty(c, folder, static_cast<int>(kScanAnswerMax), kInputNoBar);
  folder = std::string(trim(folder));
  if (folder.empty() || !is_directory(folder)) return;
  AutoSetupResult r = auto_setup_file_bases(e.work, folder);
  if (r.no_file_group) {
    put_text(c, "Create a File topic group first.\n");
    press_any_key(c);
    return;
  }
  for (const auto& [file, path] : r.added) put_textf(c, "  Added %s -> %s\n", file.c_str(), path.c_str());
  if (!r.added.empty()) e.unsaved = true;
  put_textf(c, "%d file area(s) added.  Log in as SysOp and use /UPL with Automatic mode to load the files.\n",
            static_cast<int>(r.added.size()));
  press_any_key(c);
}

}  // namespace

std::string stem_of_folder_name(std::string_view name) {
  std::string stem;
  for (char ch : name) {
    if (stem.size() == 8) break;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) stem.push_back(upper_char(ch));
  }
  return stem;
}

AutoSetupResult auto_setup_file_bases(Config& c, const std::string& folder) {
  AutoSetupResult r;
  auto group = std::find_if(c.Topics.begin(), c.Topics.end(), [](const TopicGroup& t) { return t.Type == 'F'; });
  if (group == c.Topics.end() || group->ID == 0) {
    r.no_file_group = true;
    return r;
  }
  std::optional<std::string> root = real_path(folder);
  if (!root) return r;
  // The folders bases use already, as written and as resolved: a second
  // base on one folder would list its files twice.
  std::set<std::string> used;
  for (const BaseDef& b : c.Bases) {
    if (b.Path.empty()) continue;
    if (std::optional<std::string> real = real_path(b.Path)) used.insert(*real);
  }
  std::vector<DirEntry> entries = list_folder(folder);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& entry : entries) {
    if (c.Bases.size() >= kMaxBases) break;
    if (!entry.is_folder) continue;  // files, devices, FIFOs
    const std::string path = join_path(folder, entry.name);
    std::optional<std::string> real = real_path(path);
    // A link is taken only when it stays in the tree being scanned.
    if (!real || !is_directory(*real) || *real == *root || !inside(*real, *root)) continue;
    if (used.count(*real)) continue;
    if (std::any_of(c.Bases.begin(), c.Bases.end(), [&](const BaseDef& b) { return equals_nocase(b.Path, path); }))
      continue;
    std::string stem = stem_of_folder_name(entry.name);
    if (stem.empty()) continue;
    if (has_stem(c, stem)) {
      // Two bases with one stem would share one store: the next free number.
      for (size_t n = c.Bases.size() + 1;; ++n) {
        stem = format("FD%zu", n);
        if (!has_stem(c, stem)) break;
      }
    }
    BaseDef b;
    b.Group = group->ID;
    b.File = stem;
    b.Name = cut(entry.name, 65);
    b.Path = path;
    b.ReadSL = 1;
    b.WriteSL = 255;
    b.MaxEntries = 0;
    b.Private = 0;
    b.AgeLimit = 0;
    b.NameUsed = 0;
    b.QWK = 0;
    b.CoSysop = 0;
    c.Bases.push_back(b);
    used.insert(*real);
    r.added.emplace_back(stem, path);
  }
  return r;
}

void database_screen(Context& c, ConfigEditing& e) {
  for (;;) {
    cls(c);
    show_screen_title(c, "Database Configuration");
    put_text(c,
             " 1) Topic Groups\n 2) Message Databases\n 3) File Databases\n 4) Custom Databases\n"
             " 5) Optimize Databases (pack now)\n 6) CDROM/HardDrive Auto-SetUp\n Q) Return\n\n: ");
    int key = get_screen_hotkey(c, "123456Q\r");
    if (key == kWindowResized) continue;
    if (key <= 0 || key == 'Q' || key == '\r') break;
    newline(c);
    switch (key) {
      case '1': edit_topic_groups(c, e); break;
      case '2': edit_databases(c, e, 'M'); break;
      case '3': edit_databases(c, e, 'F'); break;
      case '4': edit_databases(c, e, 'O'); break;
      case '5': pack_now(c, e); break;
      case '6': auto_setup(c, e); break;
      default: break;
    }
    // A base added here is usable by callers as soon as its list is left.
    finish_databases(e);
  }
  finish_databases(e);
}

}  // namespace tarq
