#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The sysop's console watching a caller (snoop and chat): what the watched
// channel's caller is sent is copied here, as CP437 without telnet escapes.
// The session only appends to a bounded buffer under a short lock, so a slow,
// stopped or lost console never delays the caller; the console's thread takes
// the copy and writes it. One watcher at a time (the console).

// Starts watching `channel` (sets the watched channel, empties the copy).
void mirror_watch(int channel);
// Stops watching and drops what was not taken.
void mirror_unwatch();
// For the session's output: appends `shown` when `channel` is watched. What
// does not fit is dropped (the console misses it; the caller does not wait).
void mirror_output(int channel, std::string_view shown);
// For the session driver when a session ends on `channel`: a watcher of that
// channel learns the caller left (mirror_ended), even if a new caller takes
// the line before the watcher looks.
void mirror_session_ended(int channel);
// The console's side: the copy gathered since the last take, and whether the
// watched session ended.
std::string mirror_take();
bool mirror_ended();

// The channel of the caller paging the sysop now, -1 when none. The pager
// sets it while the console rings and clears it (only if still its own) after.
int paging_channel();
void set_paging_channel(int channel);
void clear_paging_channel(int channel);

// The most a copy holds between two takes.
inline constexpr size_t kMirrorBufferMax = 256 * 1024;

}  // namespace tarq
