#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {

// Numbered texts: DEFAULT.S (set 0) and the language files LANGUAGE.CFG lists
// (sets 1-7). Sessions read them without a lock: a load builds new sets aside
// and publishes them in one step, and a session keeps the sets it took for as
// long as it holds them.

inline constexpr int kStringCount = 599;   // strings 1..599
inline constexpr int kMaxStringSets = 8;
inline constexpr size_t kSetNameWidth = 16;         // 15 characters and the NUL
inline constexpr size_t kSetDescriptionWidth = 64;  // 63 characters and the NUL

struct StringSet {
  std::string name;         // the file's stem; "DEFAULT" for set 0
  std::string description;  // the file's first line
  // texts[n] for n 1..599 (texts[0] is unused). nullopt when the file never
  // gave the number; an empty text when it gave the marker and no lines.
  std::array<std::optional<std::string>, kStringCount + 1> texts;
};

// The sets loaded now, set 0 first; never empty once loaded.
struct StringTables {
  std::vector<std::shared_ptr<const StringSet>> sets;
};

// Parses the content of a string file (the name is left empty). Never fails:
// lines that fit no rule are dropped.
StringSet parse_string_file(std::string_view content);

// Prepares one line the way the string file reads it: '"' toggles quoting and
// is dropped; a final '<' outside quotes is dropped and no line break follows;
// otherwise a line break is added. Built-in texts go through this too.
void append_string_line(std::string& text, std::string_view line);

// The sets in use now (an empty list before the first load).
std::shared_ptr<const StringTables> string_tables();
// Makes `tables` the sets in use.
void publish_string_tables(std::shared_ptr<const StringTables> tables);

// Loads DEFAULT.S (Text path, then Main) into set 0 (an empty set named
// "DEFAULT" when it cannot be read), then each set LANGUAGE.CFG (Main path,
// then Text) names, up to 8 sets, skipping files that cannot be read.
// Publishes the result; returns the number of sets.
int load_string_tables();

// The versions of the files load_string_tables reads now (DEFAULT.S,
// LANGUAGE.CFG and the string files it names; a missing one counts too), so
// a server can tell when the string files changed on disk.
std::vector<FileVersion> string_files_version();

// Loads "NAME.S" into set `set` (0-7; at most one past the last loaded set)
// and publishes it. 0, or -1 when the file cannot be found or read.
int load_string_set(int set, std::string_view name);

// For each loaded set, its description (its name when that is empty) cut to
// 15 characters.
std::vector<std::string> list_languages();

// The text of string n in set 0, or nullopt (also for n outside 1-599).
std::optional<std::string> string_lookup(int n);

}  // namespace tarq
