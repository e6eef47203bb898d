#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/context.h"

namespace tarq {

// CALLERS.LOG in the Data folder: one line per logon,
//   YYYYMMDD|HH:MM|channel|user number|handle|City, ST|calls
// with CR LF line ends. It is kept near 256 KB: once an append takes it past
// that, only the newer half is kept.
inline constexpr int64_t kCallersLogLimit = 262144;

std::string callers_log_path();

// The line for one logon at local time `when`, CR LF included. A '|' inside
// the handle, city or state becomes a blank so every line keeps its fields.
std::string format_caller_line(int64_t when, int channel, int user_number, std::string_view handle,
                               std::string_view city, std::string_view state, int calls);

// The newer half of a log that grew too long: everything after the first
// line break at or past the middle. Empty when there is no such break.
std::string callers_log_newer_half(std::string_view text);

// Appends a line to CALLERS.LOG and trims it, both under the file lock. The
// trim writes a temporary file and renames it over the log, so a crash never
// leaves it half rewritten. 0, or -1 when the line cannot be written.
int append_caller_line(const std::string& line);

// Records the caller of this session.
int log_caller(Context& context);

// The fields of one log line; empty when it has fewer than six.
std::vector<std::string_view> split_caller_line(std::string_view line);

// Lists the last `count` calls, or today's calls when count <= 0.
void show_callers(Context& context, int count);

}  // namespace tarq
