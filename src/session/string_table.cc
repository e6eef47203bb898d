#include "session/string_table.h"

#include <mutex>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

std::mutex g_tables_mutex;  // guards the pointer only, never the sets
std::shared_ptr<const StringTables> g_tables = std::make_shared<StringTables>();

// Splits at LF; a CR before the LF belongs to the line end. A last line
// without LF counts when it is not empty.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A marker line "~N": the number, or nullopt for ordinary text. Numbers too
// large for any slot saturate so that they stay out of range.
std::optional<long> marker_number(std::string_view line) {
  if (line.size() < 2 || line[0] != '~' || line[1] < '0' || line[1] > '9') return std::nullopt;
  long n = 0;
  for (size_t i = 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
    n = n * 10 + (line[i] - '0');
    if (n > 1000000) n = 1000000;
  }
  return n;
}

std::shared_ptr<const StringSet> read_set(std::string_view name) {
  std::optional<std::string> path =
      find_file(std::string(name) + ".S", {cfg().Text, cfg().Main});
  if (!path) return nullptr;
  std::optional<std::string> content = read_whole_file(*path);
  if (!content) return nullptr;
  auto set = std::make_shared<StringSet>(parse_string_file(*content));
  set->name = cut(name, kSetNameWidth);
  return set;
}

}  // namespace

void append_string_line(std::string& text, std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '<' && !quoted && i + 1 == line.size()) {
      return;  // no line break after this line
    } else {
      text += c;
    }
  }
  text += '\n';
}

StringSet parse_string_file(std::string_view content) {
  StringSet set;
  std::vector<std::string_view> lines = split_lines(content);
  std::string* current = nullptr;  // the string being read, or none
  std::string dropped;             // text of out-of-range markers
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view line = lines[i];
    std::optional<long> marker = marker_number(line);
    if (i == 0 && !marker) {
      set.description = cut(line, kSetDescriptionWidth);
      continue;
    }
    if (marker) {
      if (*marker == 0) break;
      if (*marker <= kStringCount) {
        set.texts[*marker] = std::string();
        current = &*set.texts[*marker];
      } else {
        dropped.clear();
        current = &dropped;
      }
      continue;
    }
    if (current) append_string_line(*current, line);
  }
  return set;
}

std::shared_ptr<const StringTables> string_tables() {
  std::lock_guard<std::mutex> lock(g_tables_mutex);
  return g_tables;
}

void publish_string_tables(std::shared_ptr<const StringTables> tables) {
  // The old sets are released when the last session holding them lets go.
  std::lock_guard<std::mutex> lock(g_tables_mutex);
  g_tables = std::move(tables);
}

int load_string_tables() {
  auto tables = std::make_shared<StringTables>();
  std::shared_ptr<const StringSet> base = read_set("DEFAULT");
  if (!base) {
    auto empty = std::make_shared<StringSet>();
    empty->name = "DEFAULT";
    base = empty;
  }
  tables->sets.push_back(base);

  std::optional<std::string> list_path = find_file("LANGUAGE.CFG", {cfg().Main, cfg().Text});
  std::optional<std::string> list = list_path ? read_whole_file(*list_path) : std::nullopt;
  if (list) {
    for (std::string_view line : split_lines(*list)) {
      if (tables->sets.size() >= kMaxStringSets) break;
      std::string_view name = trim(line);
      if (name.empty() || equals_nocase(name, "DEFAULT")) continue;
      if (std::shared_ptr<const StringSet> set = read_set(name)) tables->sets.push_back(set);
    }
  }
  int count = static_cast<int>(tables->sets.size());
  publish_string_tables(std::move(tables));
  return count;
}

std::vector<FileVersion> string_files_version() {
  const Config& conf = cfg();
  std::vector<FileVersion> versions;
  auto add = [&](const std::string& file, std::string_view first, std::string_view second) {
    std::optional<std::string> path = find_file(file, {first, second});
    versions.push_back(path ? file_version(*path) : FileVersion{});
    return path;
  };
  add("DEFAULT.S", conf.Text, conf.Main);
  std::optional<std::string> list_path = add("LANGUAGE.CFG", conf.Main, conf.Text);
  std::optional<std::string> list = list_path ? read_whole_file(*list_path) : std::nullopt;
  if (list) {
    size_t named = 0;
    for (std::string_view line : split_lines(*list)) {
      std::string_view name = trim(line);
      if (name.empty() || equals_nocase(name, "DEFAULT")) continue;
      if (++named >= kMaxStringSets) break;
      add(std::string(name) + ".S", conf.Text, conf.Main);
    }
  }
  return versions;
}

int load_string_set(int set, std::string_view name) {
  if (set < 0 || set >= kMaxStringSets) return -1;
  std::shared_ptr<const StringSet> loaded = read_set(name);
  if (!loaded) return -1;
  // Copy-on-write under the lock so that two loads never lose each other.
  std::lock_guard<std::mutex> lock(g_tables_mutex);
  auto tables = std::make_shared<StringTables>(*g_tables);
  if (static_cast<size_t>(set) > tables->sets.size()) return -1;
  if (static_cast<size_t>(set) == tables->sets.size()) {
    tables->sets.push_back(loaded);
  } else {
    tables->sets[set] = loaded;
  }
  g_tables = std::move(tables);
  return 0;
}

std::vector<std::string> list_languages() {
  std::vector<std::string> names;
  for (const auto& set : string_tables()->sets) {
    names.push_back(cut(set->description.empty() ? set->name : set->description, kSetNameWidth));
  }
  return names;
}

std::optional<std::string> string_lookup(int n) {
  if (n < 1 || n > kStringCount) return std::nullopt;
  std::shared_ptr<const StringTables> tables = string_tables();
  if (tables->sets.empty()) return std::nullopt;
  return tables->sets[0]->texts[n];
}

}  // namespace tarq
