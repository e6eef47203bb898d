#include "session/services.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace tarq {

namespace {

const Services g_empty;
std::atomic<const Services*> g_services{&g_empty};
std::mutex g_publish_lock;
// Every table published, kept to the end of the run: a session thread may
// still hold an earlier one. A deque never moves what it holds.
std::deque<Services> g_published;

}  // namespace

const Services& services() { return *g_services.load(std::memory_order_acquire); }

void publish_services(const Services& table) {
  std::lock_guard<std::mutex> lock(g_publish_lock);
  g_services.store(&g_published.emplace_back(table), std::memory_order_release);
}

}  // namespace tarq
