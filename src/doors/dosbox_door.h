#pragma once

#include <string>

#include "doors/dos_door.h"

namespace tarq {

// The DOS door driver on Linux: DOSBox runs VEXDOOR.COM, which runs the
// door with a FOSSIL driver on COM1; COM1 is a nullmodem link to a loopback
// listener the runner opens for this one run.

struct DosBoxSettings {
  std::string dosbox = "dosbox";   // the program (found through PATH)
  std::string driver_path;         // VEXDOOR.COM; "" finds it beside the program
  int cycles = 3000;               // DOSBox's CPU, capped: instructions per ms
  int link_wait_ms = 15000;        // DOSBox has this long to connect
  int hangup_grace_ms = 1500;      // after the caller hung up, then DOSBox is ended
};
void set_dosbox_settings(const DosBoxSettings& settings);

// Where VEXDOOR.COM is looked for: dos/ beside the program, then
// ../share/tarquell/dos/ (an installed board).
std::string find_dos_driver();

// The driver for set_dos_door_driver.
int run_dosbox_door(Context& context, const DosDoorStart& start, std::string& failure);

// The door's result from the work folder: the first decimal number of
// vexdoor.RET (any case), or `exit_code` when it holds none; for -1 the
// reason is the second line of vexdoor.ERR.
int read_dos_result(const std::string& work_folder, int exit_code, std::string& reason);

}  // namespace tarq
