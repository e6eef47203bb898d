#include "core/util/paths.h"

namespace tarq {

std::string native_path(std::string_view path) {
  // A drive letter means nothing here; "C:\BBS\DATA" becomes "/BBS/DATA".
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string n = native_path(name);
  std::string out;
  if (folder.empty() || (!n.empty() && n[0] == '/')) {
    out = std::move(n);
  } else {
    out = native_path(folder);
    if (out.back() != '/') out += '/';
    out += n;
  }
  if (out.size() > kMaxPath) out.resize(kMaxPath);
  return out;
}

std::string_view file_name_part(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view folder_part(std::string_view path) {
  size_t pos = path.find_last_of('/');
  return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos);
}

std::string_view relative_path(std::string_view path, std::string_view base) {
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base.empty() || path.size() < base.size()) return path;
  // Exact comparison: on this system "/BBS/x" and "/bbs/x" are different folders.
  if (path.substr(0, base.size()) != base) return path;
  if (path.size() == base.size()) return ".";
  if (path[base.size()] == '/' || path[base.size()] == '\\') return path.substr(base.size() + 1);
  return path;
}

std::string bare_file_name(std::string_view name) {
  std::string out;
  for (char c : file_name_part(name)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    out += c;
  }
  // No hidden files, no "." or "..", no names that are all blanks.
  size_t start = out.find_first_not_of(". ");
  if (start == std::string::npos) return {};
  out.erase(0, start);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace tarq
