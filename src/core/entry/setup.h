#pragma once

#include <cstdint>
#include <string>

#include "core/config/config.h"
#include "core/entry/options.h"

namespace tarq {

// Creates the Data, Text, Scripts, Temp, Database, Upload and Doors folders and
// the Path of every database that has one. Failures are ignored: a later file
// operation reports its own error. The Main folder is not created.
void ensure_folders(const Config& c);

// True when tarqcfg's action for these options is the configuration editor,
// which needs the local terminal: no usage text, import, call-out or preset
// was asked for. Checked before start-up so that a run without a terminal
// creates nothing (no board, no first account) in a mistyped folder.
bool runs_console_editor(const Options& opts);

// True when the folder holds MAIN.FB, DATABASE.CFG or DEFAULT.S (any case): the
// files of a legacy installation.
bool detect_legacy_install(const std::string& folder);

// Prints the formatted text and a line break on standard output and flushes:
// the progress printer of network call-outs run from the command line.
void console_progress(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// When the program started (Unix seconds): the uptime shown by the consoles.
void set_program_start_time(int64_t t);
int64_t program_start_time();

}  // namespace tarq
