#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/config_editor.h"
#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// The editor's screens beyond its plain forms and lists: the Database and
// Network menus, the heart-code colours, RANDOM.CFG and the diagnostics page.
// Each edits the visit's working copy and sets its unsaved flag.
void database_screen(Context& context, ConfigEditing& editing);
void network_screen(Context& context, ConfigEditing& editing);
void heart_color_screen(Context& context, ConfigEditing& editing);
void random_messages_screen(Context& context, ConfigEditing& editing);
void diagnostics_screen(Context& context, ConfigEditing& editing);

// Counts the lines a screen has printed and, when the next would push its
// title out of the window, waits for a key and starts a fresh page under the
// title again.
class ScreenPager {
 public:
  ScreenPager(Context& context, std::string_view title, int lines_below = 2);
  void start();          // clears the screen and shows the title
  void line();           // call before each line printed
  void lines(int count);  // the same for several lines at once
 private:
  Context& context_;
  std::string title_;
  int room_;
  int used_ = 0;
};

// The automatic file-area set-up: each folder directly under `folder` becomes
// a file base in the first topic group of type F. Links that lead out of the
// tree, entries that are not folders (devices, FIFOs, files), folders that a
// base already uses (however they are reached) and names without a letter or
// digit are skipped.
struct AutoSetupResult {
  bool no_file_group = false;  // nothing was done: there is no file topic group
  std::vector<std::pair<std::string, std::string>> added;  // File, Path
};
AutoSetupResult auto_setup_file_bases(Config& config, const std::string& folder);

// The stem made of a folder name: its letters and digits, upper-case, at most 8.
std::string stem_of_folder_name(std::string_view name);

// RANDOM.CFG: records of three 70-byte lines padded with blanks.
inline constexpr size_t kRandomLine = 70;
inline constexpr size_t kRandomRecord = 3 * kRandomLine;
// The first line of every whole record, trailing blanks removed.
std::vector<std::string> random_first_lines(std::string_view content);
// A record of the three lines, each cut or padded to 70 bytes.
std::string random_record(const std::array<std::string, 3>& lines);
// The whole records of `content` without record `number` (1-based).
std::string random_without(std::string_view content, size_t number);
// Where the editor reads and writes RANDOM.CFG for this configuration.
std::string random_file_path(const Config& config);

// QWK networks as the Network menu shows them.
// The number of bases linked to network `name` (an entry "NAME=conf" in the base's Networks).
int linked_base_count(const Config& config, std::string_view name);
// The answer to "QWK ID": empty changes nothing; one starting with a letter
// is taken upper-case. Null, or why it was refused (nothing changed then).
const char* apply_qwk_id(Config& config, std::string_view answer);

}  // namespace tarq
