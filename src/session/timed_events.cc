#include "session/timed_events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/thread.h"
#include "core/platform/wakeup.h"
#include "core/util/dates.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr int kCheckIntervalMs = 1000;

struct EventsThread {
  WakeFd stop;
  std::mutex lock;
  std::condition_variable ended;
  bool running = false;
  bool stopping = false;
};

EventsThread& events_thread() {
  static EventsThread t;
  return t;
}

}  // namespace

int event_minute_of_day(std::string_view hhmm) {
  hhmm = trim(hhmm);
  const size_t colon = hhmm.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || hhmm.size() != colon + 3) return -1;
  int hour = 0, minute = 0;
  for (size_t i = 0; i < hhmm.size(); ++i) {
    if (i == colon) continue;
    if (hhmm[i] < '0' || hhmm[i] > '9') return -1;
    int& part = i < colon ? hour : minute;
    part = part * 10 + (hhmm[i] - '0');
  }
  if (hour > 23 || minute > 59) return -1;
  return hour * 60 + minute;
}

std::vector<DueEvent> events_due(const std::vector<EventDef>& events, int64_t from, int64_t to) {
  std::vector<DueEvent> due;
  if (to <= from) return due;
  const int64_t midnight = local_time_of_day(to, 0, 0);
  for (size_t i = 0; i < events.size(); ++i) {
    const int minute = event_minute_of_day(events[i].Time);
    if (minute < 0 || trim(events[i].Command).empty()) continue;
    int64_t at = local_time_of_day(to, minute / 60, minute % 60);
    // Not yet today: its latest time was yesterday's.
    if (at > to) at = local_time_of_day(midnight - 1, minute / 60, minute % 60);
    if (at > from && at <= to) due.push_back({i, at});
  }
  std::stable_sort(due.begin(), due.end(), [](const DueEvent& a, const DueEvent& b) { return a.at < b.at; });
  return due;
}

int EventSchedule::check(const std::vector<EventDef>& events, int64_t now, const EventRunner& run) {
  // A clock set back makes the window empty; the day memory below keeps an
  // event from running a second time when the clock passes it again.
  const int64_t from = last_check_;
  last_check_ = now;
  int ran = 0;
  for (const DueEvent& d : events_due(events, from, now)) {
    const EventDef& e = events[d.index];
    const std::string key = e.Time + " " + e.Command;
    const std::string day = date_yyyymmdd(d.at);
    std::string& last = last_day_[key];
    if (last == day) continue;
    last = day;
    const std::string command(trim(e.Command));
    log_line(0, "Running event %s: %s", e.Time.c_str(), command.c_str());
    std::string outcome = run ? run(command) : std::string();
    if (!outcome.empty()) log_text(0, outcome);
    ++ran;
  }
  return ran;
}

int start_timed_events(EventRunner run, int64_t started) {
  EventsThread& t = events_thread();
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (t.running) return -1;
    t.running = true;
    t.stopping = false;
    t.stop.clear();
  }
  auto body = [run = std::move(run), started] {
    EventsThread& t = events_thread();
    EventSchedule schedule(started);
    for (;;) {
      {
        std::lock_guard<std::mutex> g(t.lock);
        if (t.stopping) break;
      }
      // cfg() is read at each check: a reload or an edit counts at once.
      std::shared_ptr<const Config> conf = cfg_snapshot();
      schedule.check(conf->Events, now_seconds(), run);
      wait_readable({t.stop.fd()}, kCheckIntervalMs);
    }
    std::lock_guard<std::mutex> g(t.lock);
    t.running = false;
    t.ended.notify_all();
  };
  if (start_thread(std::move(body)) != 0) {
    std::lock_guard<std::mutex> g(t.lock);
    t.running = false;
    return -1;
  }
  return 0;
}

bool stop_timed_events(int wait_ms) {
  EventsThread& t = events_thread();
  std::unique_lock<std::mutex> g(t.lock);
  t.stopping = true;
  t.stop.signal();
  return t.ended.wait_for(g, std::chrono::milliseconds(std::max(0, wait_ms)), [&] { return !t.running; });
}

}  // namespace tarq
