#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Limits of a function block (.FB) file: longer values are cut, further
// entries ignored.
inline constexpr size_t kFbNameMax = 15;        // FB name, display file, link target
inline constexpr size_t kFbTopicsMax = 63;
inline constexpr size_t kFbEntriesMax = 64;
inline constexpr size_t kFbKeyMax = 15;
inline constexpr size_t kFbTokenMax = 15;       // SECURITY and TYPE tokens
inline constexpr size_t kFbCommandMax = 259;
inline constexpr size_t kFbFileNameMax = 63;    // "NAME.FB"

// Entry types.
enum : int32_t {
  kEntryInternal = 1,
  kEntryScript = 2,
  kEntryStdioProgram = 3,
  kEntrySocketProgram = 4,
  kEntryGoto = 5,
};

struct MenuEntry {
  std::string key;       // upper-case; one character is a hot key
  int32_t security = 0;  // minimum security level
  int32_t type = 0;      // kEntry*; any other value does nothing
  std::string command;   // a leading '^' asks for a pause after the command
};

struct FunctionBlock {
  std::string name;          // upper-case
  std::string display_file;  // menu screen, no extension
  std::string topics;        // topic group IDs, one character each
  std::vector<MenuEntry> entries;
};

// Parses FB text. Line 1 names the display file, line 2 holds the topic
// letters, later lines are entries "KEY SECURITY TYPE COMMAND..." (comments
// start with ';' or '\''). A NUL at the start of a line ends the text; one
// inside a line ends that line. Never fails: junk yields fewer entries.
void parse_function_block(std::string_view text, std::string_view name, FunctionBlock& fb);

// Finds NAME.FB (Scripts path, then Main) ignoring case and parses it. False
// when the file is missing or unreadable; fb is cleared either way.
bool load_function_block(std::string_view name, FunctionBlock& fb);

}  // namespace tarq
