#pragma once

#include <string>

#include "session/context.h"

namespace tarq {

// How much of the log's end the sysop menu's L shows.
inline constexpr int64_t kLogTailBytes = 6000;

// The end of the board's log in `data_folder`: the last 6000 bytes of
// BBS.LOG starting at a line feed (the whole log when it is not longer),
// with the end of BBS.OLD before it when a fresh BBS.LOG holds less. Only
// the tail is read. Empty when there is no log.
std::string log_tail(const std::string& data_folder, int64_t bytes = kLogTailBytes);

// The `sysopcmd` command: the sysop's menu inside a session (level 255 up).
void sysop_commands(Context& context);

}  // namespace tarq
