#include "scripts/board_paths.h"

#include <filesystem>
#include <vector>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/real_path.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

std::vector<std::string> board_roots() {
  const Config& c = cfg();
  std::vector<std::string> roots;
  for (const std::string* p : {&c.Main, &c.Scripts, &c.Text, &c.Data, &c.Temp, &c.Database, &c.Upload, &c.Doors})
    if (!p->empty()) roots.push_back(*p);
  for (const BaseDef& b : c.Bases)
    if (!b.Path.empty()) roots.push_back(b.Path);
  for (std::string& r : roots) r = real_path(r).value_or(std::string());
  std::erase_if(roots, [](const std::string& r) { return r.empty() || r == "/"; });
  return roots;
}

bool under(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The real location of a path whose last part may not exist yet.
std::optional<std::string> real_location(const std::string& path) {
  if (auto whole = real_path(path)) return whole;
  std::string folder(folder_part(path));
  std::string name(file_name_part(path));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::optional<std::string> real_folder = real_path(folder.empty() ? "." : folder);
  if (!real_folder) return std::nullopt;
  // A dangling link would create its target wherever it points: refused.
  if (is_symlink(path)) return std::nullopt;
  return *real_folder + "/" + name;
}

}  // namespace

bool inside_board(const std::string& path) {
  std::optional<std::string> real = real_location(path);
  if (!real) return false;
  for (const std::string& root : board_roots())
    if (under(*real, root)) return true;
  return false;
}

std::optional<std::string> board_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string full = join_path(cfg().Main, name);
  full = std::filesystem::path(full).lexically_normal().string();
  if (auto found = resolve_case(full)) full = *found;
  if (!inside_board(full)) return std::nullopt;
  return full;
}

}  // namespace tarq
