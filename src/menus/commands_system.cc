#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "menus/commands.h"
#include "menus/fb_file.h"
#include "menus/menu_engine.h"
#include "messages/clean_databases.h"
#include "session/display_files.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr size_t kStackArgumentMax = 255;
constexpr size_t kStackKeysMax = 254;
constexpr size_t kEditNameMax = 79;

// True when `path` names something inside `folder` (not the folder itself).
bool lies_under(std::string_view path, std::string_view folder) {
  folder = trim_right(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return false;
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

bool has_parent_step(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void cmd_random(Context& c, std::string_view) { show_random_message(c); }

void cmd_cls(Context& c, std::string_view) { cls(c); }

std::string stack_keys(std::string_view argument) {
  std::string_view text = trim(argument.substr(0, kStackArgumentMax));
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string keys;
  for (size_t i = 0; i < text.size() && keys.size() < kStackKeysMax; ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      keys += static_cast<char>(static_cast<unsigned char>(upper_char(text[i + 1])) - 64);
      ++i;
    } else {
      keys += text[i];
    }
  }
  return keys;
}

void cmd_stack(Context& c, std::string_view argument) {
  c.input.stuffed = stack_keys(argument);
  c.input.stuffed_pos = 0;
}

std::string editfile_path(std::string_view name) {
  const Config& conf = cfg();
  std::string wanted = native_path(trim(name.substr(0, kMaxPath)));
  if (wanted.empty() || has_parent_step(wanted)) return {};
  std::string path;
  if (auto found = find_file(wanted, {conf.Text, conf.Scripts, conf.Main})) path = *found;
  else path = join_path(conf.Main, wanted);
  for (const std::string* folder : {&conf.Main, &conf.Scripts, &conf.Text, &conf.Data})
    if (lies_under(path, *folder)) return path;
  return {};
}

// Sysop only: the editor writes any file it is given.
void cmd_editfile(Context& c, std::string_view argument) {
  if (!is_sysop(c.user)) return;
  std::string name(trim(argument.substr(0, kMaxPath)));
  if (name.empty()) {
    show_string(c, 268, "%pEdit file: <");
    input_line_empty(c, name, static_cast<int>(kEditNameMax), 0);
    name = std::string(trim(name));
    if (name.empty()) return;
  }
  std::string path = editfile_path(name);
  if (path.empty()) {
    put_textf(c, "\0036%s is outside the board's folders.\0030\n", name.c_str());
    return;
  }
  auto editor = services().file_editor;
  if (!editor) {
    put_text(c, "\0036The file editor is not available.\0030\n");
    return;
  }
  editor(c, path);
}

// A command line runs a program with the caller's socket: sysop only, since
// scripts and HXAUX words can pass text the caller typed.
void cmd_door(Context& c, std::string_view argument) {
  std::string command(trim(argument.substr(0, kMaxPath)));
  if (command.empty()) {
    if (auto menu = services().door_menu) {
      menu(c);
    } else {
      put_text(c, "\n\0036The door menu is not available on this board yet.\0030\n");
    }
    return;
  }
  if (!is_sysop(c.user)) return;
  run_menu_program(c, command, kEntrySocketProgram);
}

void cmd_maintenance(Context& c, std::string_view) {
  if (!is_sysop(c.user)) return;
  put_text(c, "Running maintenance...\n");
  flush_output(c);
  clean_databases();
  put_text(c, "Done.\n");
}

}  // namespace tarq
