#pragma once

#include <optional>

#include "core/config/config.h"
#include "core/entry/options.h"
#include "core/platform/instance_lock.h"

namespace tarq {

// The start-up shared by the server and tarqcfg: program directory, options,
// signals and crash report, configuration (a first run writes a fresh
// TARQ.INI), folders, the file lock, the log, the first account and the QWK
// conference numbers. Returns an exit status when the program must end here
// (the usage text, an import), or nothing to go on with `opts` filled in.
//
// A server passes `server_lock`: it takes the board folder's instance lock
// before it touches any other file there, and ends (status 1, one line
// naming the server already running) when another server holds it.
std::optional<int> run_startup(int argc, char** argv, Options& opts, InstanceLock* server_lock = nullptr);

// The instance lock file in the board folder.
inline constexpr const char* kInstanceLockName = "TARQ.PID";

// The command-line settings that hold for this run only (/PORT, /NODES),
// applied at start-up and again to every reload of TARQ.INI.
void apply_run_overrides(const Options& opts, Config& c);

// One clear line for an action whose subsystem is not part of this build.
int not_available(const char* what);

}  // namespace tarq
