#pragma once

#include <cstdint>
#include <string>

#include "core/config/config.h"

namespace tarq {

// Creates the Data, Text, Scripts, Temp, Database, Upload and Doors folders and
// the Path of every database that has one. Failures are ignored: a later file
// operation reports its own error. The Main folder is not created.
void ensure_folders(const Config& c);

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
