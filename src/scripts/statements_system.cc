// Statements on the session and the system: programs and doors, the log,
// the activity text, waiting, the caller's time and flags.

#include <cmath>
#include <string>

#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "scripts/statements.h"
#include "session/input.h"
#include "session/output.h"
#include "session/services.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {


// Program types of the menus' program runner.
constexpr int kProgramStandardIo = 3;
constexpr int kProgramSocket = 4;

// The whole argument is one expression; its value is the command. A caller's
// text belongs in it only through the shell-quoting variable !42.
int run_command_line(ScriptRun& run, std::string_view argument, int type) {
  std::string command = run.eval(argument);
  if (command.empty()) {
    if (type == kProgramSocket)
      if (auto menu = services().door_menu) menu(run.c);
    return 0;
  }
  if (auto program = services().run_program) {
    program(run.c, command, type);
  } else {
    run.error("programs are not available");
  }
  run.waited();
  return 0;
}
int shell(ScriptRun& run, std::string_view a) { return run_command_line(run, a, kProgramStandardIo); }
int door(ScriptRun& run, std::string_view a) { return run_command_line(run, a, kProgramSocket); }

int log(ScriptRun& run, std::string_view argument) {
  log_text(run.c.channel, run.eval(argument));
  return 0;
}

int action(ScriptRun& run, std::string_view argument) {
  set_activity(run.c, "%s", run.eval(argument).c_str());
  return 0;
}

int delay(ScriptRun& run, std::string_view argument) {
  double seconds = run.number(argument);
  flush_output(run.c);
  if (!(seconds > 0)) return 0;
  int64_t until = monotonic_ms() + static_cast<int64_t>(std::min(seconds, 86400.0) * 1000);
  while (monotonic_ms() < until && !run.c.hung_up.load()) {
    if (poll_input(run.c, 50) == -2) break;
  }
  run.waited();
  return 0;
}

int beep(ScriptRun&, std::string_view) {
  console_beep();
  return 0;
}

int addtime(ScriptRun& run, std::string_view argument) {
  int64_t n = to_int64(run.number(argument));
  run.c.extra_minutes = static_cast<int>(std::clamp<int64_t>(run.c.extra_minutes + n, -1000000, 1000000));
  return 0;
}

int setflags(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 2) return 0;
  std::string letter = run.eval(a[0]);
  if (letter.empty()) return 0;
  char l = upper_char(letter[0]);
  if (l < 'A' || l > 'Z') return 0;
  std::string v = run.eval(a[1]);
  int32_t bit = static_cast<int32_t>(1u << (l - 'A'));
  if (equals_nocase(v, "ON") || v == "1") run.c.user.flags |= bit;
  else run.c.user.flags &= ~bit;
  save_session_user(run.c);
  return 0;
}

int xfertime(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 2) return 0;
  double bytes = run.number(a[1]);
  double per_minute = run.c.local ? 1e9 : 3.6e6;
  run.assign(a[0], format_number(std::ceil(bytes / per_minute)));
  return 0;
}

constexpr StatementRow kSystemStatements[] = {
    {"SHELL", shell},   {"DOOR", door},       {"LOG", log},           {"ACTION", action},
    {"DELAY", delay},   {"BEEP", beep},       {"ADDTIME", addtime},   {"SETFLAGS", setflags},
    {"XFERTIME", xfertime},
};

}  // namespace

std::span<const StatementRow> system_statements() { return kSystemStatements; }

}  // namespace tarq
