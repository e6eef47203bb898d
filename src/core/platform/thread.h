#pragma once

#include <cstddef>
#include <functional>

namespace tarq {

// Stack size of every thread the system starts (sessions, FTP, call-outs).
inline constexpr size_t kThreadStackSize = 1024 * 1024;

// Starts a detached thread with a kThreadStackSize stack that runs fn.
// 0, or -1 when the thread cannot be started (or fn is empty); fn is released
// on every path, by the new thread before it runs or here on failure.
int start_thread(std::function<void()> fn);

// Sleeps at least ms milliseconds (none when ms <= 0), resuming after signals.
void sleep_ms(int ms);

}  // namespace tarq
