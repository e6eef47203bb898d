#include "doors/door_runner.h"

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/process.h"
#include "doors/door_command.h"
#include "doors/door_relay.h"
#include "doors/dos_door.h"
#include "doors/drop_files.h"
#include "session/input.h"
#include "session/output.h"
#include "session/stats.h"
#include "session/time_limits.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// The in-door flag for the life of a door, and the session as the board
// left it afterwards, however the door ends.
class InDoor {
 public:
  explicit InDoor(Context& c) : c_(c) { c_.in_door = 1; }
  ~InDoor() {
    c_.in_door = 0;
    c_.output.current_color = -1;
    // The inactivity time-out starts afresh.
    c_.times.last_input_ms = monotonic_ms();
    c_.times.last_input_time = now_seconds();
  }
  InDoor(const InDoor&) = delete;
  InDoor& operator=(const InDoor&) = delete;

 private:
  Context& c_;
};

// start_and_relay's result when the program could not be started.
constexpr int kNotStarted = -1000000;

ChildIo child_io(int io) {
  switch (io) {
    case kDoorStdio: return ChildIo::kTerminal;
    case kDoorProtocol: return ChildIo::kPipes;
    default: return ChildIo::kNone;
  }
}

int start_and_relay(Context& c, const DoorRun& run, const std::string& shown, const std::string& line,
                    const std::string& folder) {
  log_line(c.channel, "%s running door: %s", c.user.handle.c_str(), line.c_str());
  if (c.logged_on && c.user.number > 0) save_session_user(c);
  InDoor in_door(c);
  stats_count(kStatDoors);
  ChildProcess child;
  const bool pass_socket = run.io == kDoorSocket && c.local == 0 && c.socket >= 0;
  if (process_start(child, line, folder, child_io(run.io), pass_socket ? c.socket : -1) != 0) {
    put_textf(c, "\0036Unable to run %s.\0030\n", shown.c_str());
    log_line(c.channel, "Door start failed: %s", line.c_str());
    return kNotStarted;
  }
  if (run.on_started) run.on_started();
  switch (run.io) {
    case kDoorSocket: wait_socket_door(c, child); break;
    case kDoorStdio: relay_door(c, child, RelayStyle::kLines); break;
    default:
      // A transfer program at the console has no caller to talk to.
      if (c.local != 0) process_kill(child);
      else relay_door(c, child, RelayStyle::kBinary);
  }
  return process_close(child);
}

}  // namespace

int run_door(Context& c, const DoorRun& run) {
  const Config& conf = cfg();
  const std::string shown = run.title.empty() ? run.command : run.title;
  set_activity(c, "In door %s", shown.c_str());
  flush_output(c);

  const bool remote = c.local == 0;
  const int handle = run.io == kDoorSocket && remote ? kChildPassedFd : 0;
  const std::string drop = drop_folder(conf, c.channel, run.per_node);
  DropFacts facts = drop_facts(c, conf, run.io == kDoorDos, handle);

  DoorValues values;
  values.channel = c.channel;
  values.drop_folder = drop;
  values.main_path = conf.Main;
  values.door_handle = handle;
  values.minutes_left = time_left(c);
  values.user_number = c.user.number;

  std::string program, folder;
  if (run.io == kDoorDos) {
    // DOS sees the board's folders as drives: the drop files and the codes
    // give their DOS forms.
    const DoorProgram first = split_door_command(expand_door_codes(run.command, values, false));
    program = door_program_path(first.program, conf.Main);
    folder = door_start_folder(run.start_folder, first.program, conf.Main, conf.Doors);
    const DosDoorPaths dos = dos_door_layout(conf, c.channel, folder, drop, program);
    if (!dos.drop.empty()) values.drop_folder = dos.drop;
    if (!dos.main.empty()) facts.main_path = values.main_path = dos.main;
    if (!dos.text.empty()) facts.text_path = dos.text;
    if (!dos.data.empty()) facts.data_path = dos.data;
  }
  write_drop_files(drop, facts);

  int result = -1;
  if (run.io == kDoorDos) {
    const DoorProgram p = split_door_command(expand_door_codes(run.command, values, false));
    log_line(c.channel, "%s running door: %s", c.user.handle.c_str(), dos_command_line(program, p.arguments).c_str());
    if (c.logged_on && c.user.number > 0) save_session_user(c);
    InDoor in_door(c);
    stats_count(kStatDoors);
    result = run_dos_door(c, shown, program, p.arguments, drop, folder, run.on_started);
  } else {
    const std::string line = run.ready_command ? run.command : door_shell_command(run.command, values);
    if (line.empty()) {
      put_textf(c, "\0036Unable to run %s.\0030\n", shown.c_str());
      log_line(c.channel, "Door start failed: %s", "the command is empty or too long");
      return -1;
    }
    const DoorProgram p = split_door_command(expand_door_codes(run.command, values, false));
    const std::string folder = run.ready_command && !run.start_folder.empty()
                                   ? run.start_folder
                                   : door_start_folder(run.start_folder, p.program, conf.Main, conf.Doors);
    result = start_and_relay(c, run, shown, line, folder);
    if (result == kNotStarted) return -1;  // the caller was told; nothing ran
  }

  // A caller who left while the door ran is noticed now.
  if (remote && !c.hung_up) peek_key(c);
  if (c.terminal.ansi) put_bytes(c, "\033[0m");
  newline(c);
  log_line(c.channel, "Door returned %d", result);
  return result;
}

int run_protocol_door(Context& c, const std::string& command, const std::string& title, const std::string& folder) {
  DoorRun run;
  run.command = command;
  run.io = kDoorProtocol;
  run.title = title;
  run.start_folder = folder;
  run.ready_command = true;
  return run_door(c, run);
}

}  // namespace tarq
