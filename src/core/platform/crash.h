#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarq {

// Crash report. crash_install() catches SEGV, BUS, ILL, FPE and ABRT on an
// alternate stack. The handler appends the date and the line
//   "Tarquell 1.1 stopped: exception 0x0000000B at 0x... (offset 0x... in tarq), thread N"
// (the signal number is the exception code) to TARQ.ERR in the program folder,
// runs the terminal-restore hook, repeats the line on standard error and ends
// the process with the signal's default action. It never waits for a key.
// 0, or -1 when the handlers could not be installed.
int crash_install(const std::string& program_dir);

// Registers the function that puts the terminal back (termios, cursor) before
// the report is printed. It runs inside a signal handler and so must use only
// async-signal-safe calls. nullptr removes it.
void crash_set_restore_hook(void (*hook)());

// Gives the calling thread its own alternate signal stack so that a stack
// overflow on it is still reported (the alternate stack is per thread).
// crash_install does this for its own thread; threads that run sessions call
// it once at their start. 0 or -1.
int crash_thread_init();

// Building blocks of the report, async-signal-safe and usable on their own.
// The fixed 24-character date "Www Mmm dd hh:mm:ss yyyy" of a local time given
// as seconds since 1970 in local time; out must hold 25 bytes.
void crash_format_date(int64_t local_seconds, char* out);
// The report line, cut to size - 1 (at most 399) characters; returns its length.
size_t crash_format_report(char* out, size_t size, int code, uintptr_t address, uintptr_t offset,
                           const char* program, unsigned long thread);

}  // namespace tarq
