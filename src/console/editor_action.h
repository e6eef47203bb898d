#pragma once

namespace tarq {

// The configuration program's default action: the configuration editor on
// the local console, on channel 0 logged on as user 1 at level 255. The
// terminal's settings are put back however the editor ends. Returns the exit
// status: 0, or 1 when standard input is not a terminal (nothing is shown).
int run_console_editor();

}  // namespace tarq
