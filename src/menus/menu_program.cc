// Type-3 and type-4 menu commands: the HXAUX and K* words handled inside, and
// everything else started as a program that talks to the caller.
#include <cstdint>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/process.h"
#include "core/util/strings.h"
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
constexpr size_t kStdioLineMax = 509;
constexpr int kBackspace = 8, kDel = 127;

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

// Sets the in-door flag for the life of a program and restores the session's
// state after it, however the program ends.
struct DoorGuard {
  Context& c;
  explicit DoorGuard(Context& context) : c(context) { c.in_door = 1; }
  ~DoorGuard() {
    c.in_door = 0;
    c.output.current_color = -1;
    c.times.last_input_ms = monotonic_ms();
  }
};

bool session_must_end(Context& c) {
  return c.hung_up || c.forced_logoff || system_going_down();
}

std::string start_folder() {
  const Config& conf = cfg();
  return is_directory(conf.Doors) ? conf.Doors : conf.Main;
}

// The caller's bytes reach the program as whole lines, echoed here; the
// program's output goes to the caller with CR before a bare LF.
void relay_stdio(Context& c, ChildProcess& child) {
  std::string line;
  char buffer[4096];
  bool last_cr = false;
  int64_t last_output_ms = monotonic_ms();
  for (;;) {
    long n = process_read(child, buffer, sizeof buffer);
    if (n > 0) {
      last_output_ms = monotonic_ms();
      std::string out;
      for (long i = 0; i < n; ++i) {
        if (buffer[i] == '\n' && !last_cr) out += '\r';
        out += buffer[i];
        last_cr = buffer[i] == '\r';
      }
      put_bytes(c, out);
      flush_output(c);
      continue;
    }
    if (n < 0) return;  // output closed: the program ended
    if (session_must_end(c)) {
      process_kill(child);
      get_key(c, 0);  // ends the session by HangUp
      return;
    }
    // Something the program started may keep its output open after it ended.
    const bool ended = !process_running(child);
    if (ended && monotonic_ms() - last_output_ms >= 300) return;
    int ready = wait_readable_or_woken(c, {child.stdout_fd, ended ? -1 : child.pid_fd, c.socket}, ended ? 300 : 1000);
    while (peek_key(c) >= 0 || (ready & 4)) {
      ready = 0;
      int key = get_key(c, 0);
      if (key < 0) break;
      if (key == kBackspace || key == kDel) {
        if (!line.empty()) {
          line.pop_back();
          put_bytes(c, "\b \b");
        }
      } else if (key == '\r') {
        line += "\r\n";
        process_write(child, line.data(), line.size());
        put_bytes(c, "\r\n");
        line.clear();
      } else if (key <= 255 && line.size() < kStdioLineMax) {
        char ch = static_cast<char>(key);
        line += ch;
        put_bytes(c, std::string_view(&ch, 1));
      }
      flush_output(c);
    }
  }
}

// The program owns the caller's socket until it ends.
void wait_socket_door(Context& c, ChildProcess& child) {
  while (process_running(child)) {
    if (session_must_end(c)) {
      process_kill(child);
      return;
    }
    wait_readable_or_woken(c, {child.pid_fd}, child.pid_fd < 0 ? 200 : -1);
  }
}

int run_program(Context& c, const std::string& command, int type) {
  const bool socket_door = type == kEntrySocketProgram;
  set_activity(c, "In door %s", command.c_str());
  flush_output(c);
  log_line(c.channel, "%s running door: %s", c.user.handle.c_str(), command.c_str());
  if (c.logged_on && c.user.number > 0) save_session_user(c);
  int result = -1;
  {
    DoorGuard guard(c);
    ChildProcess child;
    int passed = socket_door && c.socket >= 0 ? c.socket : -1;
    if (process_start(child, command, start_folder(), !socket_door, passed) != 0) {
      c.in_door = 0;
      put_textf(c, "\0036Unable to run %s.\0030\n", command.c_str());
      log_line(c.channel, "Door start failed: %s", command.c_str());
      return -1;
    }
    if (socket_door) wait_socket_door(c, child);
    else relay_stdio(c, child);
    result = process_close(child);
  }
  if (c.terminal.ansi) put_bytes(c, "\033[0m");
  newline(c);
  log_line(c.channel, "Door returned %d", result);
  return result;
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
  return run_program(c, expanded, type);
}

}  // namespace tarq
