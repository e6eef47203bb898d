#include "session/console_mirror.h"

#include <atomic>
#include <mutex>

#include "session/context.h"

namespace tarq {

namespace {

std::mutex g_lock;
std::string g_copy;      // guarded by g_lock
bool g_ended = false;    // guarded by g_lock
bool g_dropped = false;  // guarded by g_lock: bytes were dropped since the last take
std::atomic<int> g_paging{-1};

}  // namespace

void mirror_watch(int channel) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_copy.clear();
  g_ended = false;
  g_dropped = false;
  set_watched_channel(channel);
}

void mirror_unwatch() {
  std::lock_guard<std::mutex> hold(g_lock);
  set_watched_channel(-1);
  g_copy.clear();
  g_copy.shrink_to_fit();
  g_ended = false;
}

void mirror_output(int channel, std::string_view shown) {
  if (watched_channel() != channel) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (watched_channel() != channel) return;
  if (g_copy.size() + shown.size() > kMirrorBufferMax) {
    g_dropped = true;
    return;
  }
  g_copy.append(shown);
}

void mirror_session_ended(int channel) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (watched_channel() == channel) g_ended = true;
}

std::string mirror_take() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string out;
  out.swap(g_copy);
  if (g_dropped) {
    out += "\r\n[...]\r\n";  // the console fell behind; the caller did not wait for it
    g_dropped = false;
  }
  return out;
}

bool mirror_ended() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_ended;
}

int paging_channel() { return g_paging.load(); }
void set_paging_channel(int channel) { g_paging = channel; }
void clear_paging_channel(int channel) {
  int expected = channel;
  g_paging.compare_exchange_strong(expected, -1);
}

}  // namespace tarq
