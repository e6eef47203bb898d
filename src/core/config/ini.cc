#include "core/config/ini.h"

#include <algorithm>

#include "core/platform/fs.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// Length-prefixed so that no pair of names can collide, whatever bytes they hold.
std::string make_key(std::string_view section, std::string_view key) {
  std::string k;
  k.reserve(section.size() + key.size() + 1);
  k.push_back(static_cast<char>(section.size()));  // section is at most 63 bytes
  for (char c : section) k.push_back(upper_char(c));
  for (char c : key) k.push_back(upper_char(c));
  return k;
}

std::string fold(std::string_view s) {
  std::string f(s);
  for (char& c : f) c = upper_char(c);
  return f;
}

std::string_view cut_view(std::string_view s, size_t n) { return s.substr(0, std::min(s.size(), n)); }

}  // namespace

IniFile ini_parse(std::string_view text) {
  IniFile ini;
  // One bucket per line at most: no rehashing while the file is read.
  ini.values.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string_view section;  // points into text
  bool section_listed = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    if (line[0] == '[') {
      std::string_view name = line.substr(1);
      size_t close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      section = cut_view(name, kIniNameMax);
      section_listed = false;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(cut_view(line.substr(0, eq), kIniNameMax));
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);

    // A section exists only once it holds a key line.
    if (!section_listed) {
      section_listed = true;
      if (ini.folded_sections.insert(fold(section)).second) ini.sections.emplace_back(section);
    }
    ini.values.insert_or_assign(make_key(section, key), std::string(value));
  }
  return ini;
}

std::optional<IniFile> ini_read(const std::string& path) {
  std::optional<std::string> text = read_whole_file(path);
  if (!text) return std::nullopt;
  return ini_parse(*text);
}

const std::string* ini_find(const IniFile& ini, std::string_view section, std::string_view key) {
  auto it = ini.values.find(make_key(cut_view(section, kIniNameMax), cut_view(key, kIniNameMax)));
  return it == ini.values.end() ? nullptr : &it->second;
}

std::string ini_get_string(const IniFile& ini, std::string_view section, std::string_view key,
                           std::string_view def) {
  const std::string* v = ini_find(ini, section, key);
  return v ? *v : std::string(def);
}

int ini_get_int(const IniFile& ini, std::string_view section, std::string_view key, int def) {
  const std::string* v = ini_find(ini, section, key);
  if (!v || v->empty()) return def;
  static constexpr std::string_view kTrue[] = {"yes", "on", "true"};
  static constexpr std::string_view kFalse[] = {"no", "off", "false"};
  for (std::string_view w : kTrue)
    if (equals_nocase(*v, w)) return 1;
  for (std::string_view w : kFalse)
    if (equals_nocase(*v, w)) return 0;
  return parse_int(*v);
}

std::vector<std::string> ini_list_sections(const IniFile& ini, std::string_view prefix, size_t max) {
  std::vector<std::string> names;
  for (const std::string& s : ini.sections) {
    if (names.size() >= max) break;
    if (starts_with_nocase(s, prefix)) names.push_back(s);
  }
  return names;
}

}  // namespace tarq
