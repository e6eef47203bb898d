#pragma once

#include <string>

namespace tarq {

// Sets the folder of BBS.LOG (the configured Data path).
void log_set_folder(const std::string& data_folder);

// Appends one line to BBS.LOG: "YYYY-MM-DD HH:MM:SS [cc] text". The text is
// cut to 1023 characters; its control bytes (below 32, 127 and 0x80-0x9F)
// are written as "\xNN". Lines from many threads and processes arrive whole
// and in order (the file lock serialises writers). A line that cannot be
// written is lost silently.
void log_line(int channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void log_text(int channel, const std::string& text);

}  // namespace tarq
