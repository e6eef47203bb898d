#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarq {

// A parsed INI text. Lookups ignore case in section and key names; when a key
// is repeated in a section, the last occurrence wins. Built in one pass, so
// reading is linear in the size of the text.
struct IniFile {
  // (folded section, folded key) -> value
  std::unordered_map<std::string, std::string> values;
  // Sections that hold at least one key line, by first appearance, with the
  // spelling of that appearance. Numbered tables are built from this order.
  std::vector<std::string> sections;
  std::unordered_set<std::string> folded_sections;
};

// Longest section name and key kept; longer ones are cut.
inline constexpr size_t kIniNameMax = 63;

IniFile ini_parse(std::string_view text);
// nullopt when the file cannot be read.
std::optional<IniFile> ini_read(const std::string& path);

// The value, or nullptr when absent.
const std::string* ini_find(const IniFile& ini, std::string_view section, std::string_view key);
std::string ini_get_string(const IniFile& ini, std::string_view section, std::string_view key,
                           std::string_view def);
// Absent or empty gives def; yes/on/true give 1, no/off/false 0 (any case);
// anything else is a decimal integer (saturating; no digits gives 0).
int ini_get_int(const IniFile& ini, std::string_view section, std::string_view key, int def);
// Names of sections beginning with prefix (ignoring case), in first-appearance
// order, at most max of them.
std::vector<std::string> ini_list_sections(const IniFile& ini, std::string_view prefix, size_t max);

}  // namespace tarq
