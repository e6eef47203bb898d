#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/config/config.h"
#include "doors/dosbox_setup.h"
#include "session/context.h"

namespace tarq {

// The DOS branch of the door runner: what it prepares before the DOS door
// driver (vexdoor, under DOSBox) takes over. The driver itself plugs in
// through set_dos_door_driver; without one a DOS door is refused with a
// reason the caller sees.

// The DOS command line: "COMMAND.COM /C " in front when the program is a
// .BAT file or the arguments hold <, > or |; then the program and the
// arguments as they are.
std::string dos_command_line(const std::string& program, const std::string& arguments);
// DOS takes at most this many characters; a longer line is started with a
// warning in the log.
inline constexpr size_t kDosCommandMax = 126;

// vexdoor.ENV: the DOS command line, then DSZLOG, PCBNODE, PCBDRIVE,
// PCBDIR, TARQNODE, TARQDROP, TARQDIR, DAY, MONTH and YEAR, CR LF lines.
std::string vexdoor_env(const std::string& dos_command, const std::string& drop_folder, int channel,
                        const std::string& main_path, int64_t now);

// The node that names one DOS door's link: channel + 100.
inline constexpr int kVddNodeBase = 100;

// What the runner hands the driver: everything is written and created.
struct DosDoorStart {
  std::string title;
  std::string dos_command;
  std::string work_folder;   // Temp/NODE<channel>, holding vexdoor.ENV
  std::string env_path;
  std::string start_folder;
  int vdd_node = 0;
  // The folders as DOS drives: C: the start folder, D: the work folder,
  // then the drop folder, Main and the program's folder where they differ.
  DosDrives drives;
  std::string start_dos_folder;  // "C:\"
  std::string work_dos_folder;   // "D:\"
  // The driver calls it once the door runs (credits are charged then).
  std::function<void()> on_started;
};

// The drives of a DOS door and the DOS form of its program: "" when the
// program's name is not a DOS (8.3) name (a bare name stays as it is, for
// the DOS search).
struct DosDoorPaths {
  DosDrives drives;
  std::string program;  // DOS form
  std::string drop;     // DOS form of the drop folder
  std::string main;     // DOS form of Main
  std::string text;     // DOS form of Text when it is one of the drives, else ""
  std::string data;     // the same for Data (never given a drive of its own)
};
DosDoorPaths dos_door_paths(const std::string& start_folder, const std::string& work_folder,
                            const std::string& drop_folder, const std::string& main_path,
                            const std::string& program);

// Runs the door and relays it to the caller until it ends. The door's
// result; -1 with `failure` set when it could not be started.
using DosDoorDriver = int (*)(Context& context, const DosDoorStart& start, std::string& failure);
void set_dos_door_driver(DosDoorDriver driver);

// The drives of a DOS door on this board: dos_door_paths with every folder
// resolved to its whole path (links and relative parts) and the node's work
// folder (Temp/NODE<channel>, created).
DosDoorPaths dos_door_layout(const Config& config, int channel, const std::string& start_folder,
                             const std::string& drop_folder, const std::string& program);

// The DOS branch of run_door, from the program path and its arguments on.
int run_dos_door(Context& context, const std::string& title, const std::string& program,
                 const std::string& arguments, const std::string& drop_folder, const std::string& start_folder,
                 const std::function<void()>& on_started = {});

}  // namespace tarq
