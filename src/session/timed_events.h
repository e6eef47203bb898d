#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// The timed events of [Event n]: each command runs once a day at its "HH:MM"
// local time while the server is up.
//
// Rules: a check covers the time since the previous check, so an event is not
// missed when the server was busy for a while (or the check came late), and
// never runs twice in its minute. An event runs at most once per local day
// even when the clock is set back over its time. Events whose time passed
// while the server was down are not made up at start-up: the next run is at
// the next time of day (a restart at 05:00:30 does not run the 05:00 event).

// "HH:MM" (24 hour, "H:MM" too) as minutes after midnight; -1 when it is not
// a time of day.
int event_minute_of_day(std::string_view hhmm);

// One event that is due: its place in the table and the moment it was due.
struct DueEvent {
  size_t index = 0;
  int64_t at = 0;
};
// The events whose latest time of day at or before `to` lies after `from`
// (wall-clock seconds), in the order of those times. However long the window,
// each event comes at most once.
std::vector<DueEvent> events_due(const std::vector<EventDef>& events, int64_t from, int64_t to);

// Runs one event's command on the events thread; returns the line to log
// afterwards ("" for none).
using EventRunner = std::function<std::string(const std::string& command)>;

// The schedule's memory between checks. check() is the whole rule; the
// thread of start_timed_events calls it once a second with the wall clock.
class EventSchedule {
 public:
  explicit EventSchedule(int64_t started) : last_check_(started) {}
  // Runs (through `run`, logging each) every event due since the last check.
  // Returns how many ran.
  int check(const std::vector<EventDef>& events, int64_t now, const EventRunner& run);

 private:
  int64_t last_check_;
  std::map<std::string, std::string> last_day_;  // "time command" -> "YYYYMMDD" of its last run
};

// Starts the events thread on cfg().Events (read afresh at every check, so a
// reloaded configuration takes effect). Events due before `started` do not
// run. 0, or -1 when the thread cannot start.
int start_timed_events(EventRunner run, int64_t started);
// Stops the thread; waits up to wait_ms for an event that is running to end.
// True when the thread has ended.
bool stop_timed_events(int wait_ms);

}  // namespace tarq
