#pragma once

#include <string>

namespace tarq {

// Hands the console to a command (a shell or a function-key command of the
// WFC): the terminal's own settings come back while it runs, its interrupt
// and quit keys reach only the command, and raw mode returns afterwards.
// The command's exit code, or -1 when it could not be started.
int run_console_command(const std::string& command, const std::string& folder);
// The sysop's command interpreter in `folder`.
int run_console_shell(const std::string& folder);

}  // namespace tarq
