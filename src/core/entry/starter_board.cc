#include "core/entry/starter_board.h"

#include "core/platform/fs.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// Where each kind of starter file goes; anything else is not copied.
struct StarterKind {
  std::string_view extension;
  std::string Config::*folder;
};
constexpr StarterKind kStarterKinds[] = {
    {".FB", &Config::Scripts},
    {".ASC", &Config::Text},
    {".ANS", &Config::Text},
    {".TXT", &Config::Text},
};

const StarterKind* kind_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  for (const StarterKind& k : kStarterKinds)
    if (equals_nocase(name.substr(dot), k.extension)) return &k;
  return nullptr;
}

}  // namespace

int install_starter_board(const Config& c, const std::string& starter_folder) {
  if (resolve_case(join_path(c.Scripts, "MAIN.FB"))) return 0;
  if (!resolve_case(join_path(starter_folder, "MAIN.FB"))) return -1;
  int copied = 0;
  for (const DirEntry& e : list_folder(starter_folder)) {
    if (e.is_folder) continue;
    const StarterKind* kind = kind_of(e.name);
    if (!kind) continue;
    const std::string& folder = c.*(kind->folder);
    std::string name = to_upper(e.name);
    if (folder.empty() || resolve_case(join_path(folder, name))) continue;
    make_folders(folder);
    if (copy_file(join_path(starter_folder, e.name), join_path(folder, name)) != 0) {
      log_line(0, "Cannot copy the starter file %s to %s", e.name.c_str(), folder.c_str());
      return -1;
    }
    ++copied;
  }
  log_line(0, "Starter board installed (%d files)", copied);
  return copied;
}

}  // namespace tarq
