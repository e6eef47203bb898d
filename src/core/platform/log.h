#pragma once

#include <cstdint>
#include <string>

namespace tarq {

// Sets the folder of BBS.LOG (the configured Data path).
void log_set_folder(const std::string& data_folder);

// The size BBS.LOG is kept to: when a line takes it beyond `bytes`, the log
// becomes BBS.OLD (replacing the one before) and the next line starts a new
// BBS.LOG. So the two files never hold much more than twice the limit.
inline constexpr int64_t kDefaultLogLimit = 1024 * 1024;
void log_set_limit(int64_t bytes);

// Appends one line to BBS.LOG: "YYYY-MM-DD HH:MM:SS [cc] text". The text is
// cut to 1023 characters; its control bytes (below 32, 127 and 0x80-0x9F)
// are written as "\xNN". Lines from many threads and processes arrive whole
// and in order (the file lock serialises writers). A line that cannot be
// written is lost silently. The file is private to the board's user.
void log_line(int channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void log_text(int channel, const std::string& text);

}  // namespace tarq
