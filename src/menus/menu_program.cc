// Type-3 and type-4 menu commands: the HXAUX and K* words handled inside, and
// everything else started as a program that talks to the caller.
#include <cstdint>
#include <string>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "doors/door_runner.h"
#include "menus/command_table.h"
#include "menus/menu_engine.h"
#include "messages/clean_databases.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr size_t kExpandedMax = 504;
constexpr size_t kWordMax = 63;
constexpr size_t kHxauxTextMax = 127;

std::string_view take_word(std::string_view& rest) {
  rest = skip_blanks(rest);
  size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  std::string_view word = rest.substr(0, n);
  rest.remove_prefix(n);
  return word;
}

std::string expand_channel(std::string_view command, int channel) {
  std::string out;
  const std::string number = std::to_string(channel);
  for (size_t i = 0; i < command.size() && out.size() < kExpandedMax; ++i) {
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '1') {
      out += number;
      ++i;
    } else {
      out += command[i];
    }
  }
  if (out.size() > kExpandedMax) out.resize(kExpandedMax);
  return out;
}

// The program word as the K* and HXAUX tests see it: ".EXE" or ".COM" cut,
// then the part after the last separator.
std::string program_word(std::string_view word) {
  std::string w(word.substr(0, kWordMax));
  size_t dot = w.rfind('.');
  if (dot != std::string::npos) {
    std::string_view ext = std::string_view(w).substr(dot, 4);
    if (equals_nocase(ext, ".EXE") || equals_nocase(ext, ".COM")) w.resize(dot);
  }
  size_t sep = w.find_last_of("/\\");
  if (sep != std::string::npos) w.erase(0, sep + 1);
  return w;
}

}  // namespace

int run_menu_program(Context& c, std::string_view command, int type) {
  const std::string expanded = expand_channel(command, c.channel);
  std::string_view rest = expanded;
  std::string_view first = take_word(rest);
  const std::string word = program_word(first);

  if (equals_nocase(word, "HXAUX")) {
    take_word(rest);  // the channel number
    std::string name(take_word(rest).substr(0, kWordMax));
    std::string text = cut(name + " " + std::string(skip_blanks(rest)), kHxauxTextMax + 1);
    if (!run_aux_function(c, text)) {
      put_textf(c, "\0036Unknown HXAUX function: %s\0030\n", name.c_str());
      return -1;
    }
    return 0;
  }
  const bool sysop = is_sysop(c.user);
  if (equals_nocase(word, "KCLEANDB")) {
    if (sysop) {
      put_text(c, "Running maintenance...\n");
      flush_output(c);
      clean_databases();
      put_text(c, "Done.\n");
    }
    return 0;
  }
  // The QWK mail door and the configuration editor are words of the board,
  // never programs to start.
  if (equals_nocase(word, "KQWK") || equals_nocase(word, "KCONFIG")) {
    if (find_command(word)) run_aux_function(c, word);
    return 0;
  }
  if (find_command(first.substr(0, 31))) {
    run_aux_function(c, expanded);
    return 0;
  }
  // Programs go to the door runner, which fills in the codes itself (as
  // shell-quoted words) and writes the drop files.
  DoorRun run;
  run.command = std::string(command);
  run.io = type == kEntrySocketProgram ? kDoorSocket : kDoorStdio;
  return run_door(c, run);
}

}  // namespace tarq
