#pragma once

#include <functional>
#include <string>

#include "session/context.h"

namespace tarq {

// The door runner: writes the drop files, starts an outside program for the
// caller and gives the caller back to the board when it ends.

// How a door talks to the caller (DoorDef IOMode; kDoorProtocol is the
// board's own, for transfer protocol programs).
enum DoorIo : int {
  kDoorSocket = 0,    // handed the caller's socket (descriptor 3, in DOOR32.SYS and %H)
  kDoorStdio = 1,     // standard input and output on a terminal, relayed in lines
  kDoorDos = 2,       // a DOS program under the DOS door driver
  kDoorProtocol = 3,  // standard input and output on pipes, relayed as raw bytes
};

struct DoorRun {
  std::string command;       // the sysop's command with its placeholders
  int io = kDoorSocket;
  std::string title;         // for the activity text and messages; "" uses the command
  bool per_node = true;      // drop files in Temp/NODE<channel>, else in Main
  std::string start_folder;  // "" finds one (door_start_folder)
  // The command is a finished shell command (its placeholders already
  // filled and quoted by its owner): started as it is.
  bool ready_command = false;
  // Runs once the program has started (credits are charged there, so a
  // door that fails to start costs nothing).
  std::function<void()> on_started;
};

// Runs a door for the session's caller. The program's exit code (128 +
// signal when a signal ended it), or -1 when it could not be started (the
// caller was told why). The session's state is restored on every path,
// including a hang-up thrown while the door runs: the program's whole
// process group is ended, the in-door flag is cleared and nothing is left
// running.
int run_door(Context& context, const DoorRun& run);

// For the services table: runs a transfer protocol program (a finished
// command) in `folder` with its bytes relayed to the caller.
int run_protocol_door(Context& context, const std::string& command, const std::string& title,
                      const std::string& folder);

}  // namespace tarq
