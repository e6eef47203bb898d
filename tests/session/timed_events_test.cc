#include "session/timed_events.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/dates.h"

namespace tarq {
namespace {

EventDef event(const char* time, const char* command) {
  EventDef e;
  e.Time = time;
  e.Command = command;
  return e;
}

// A fixed local day to count from: noon keeps clear of daylight-saving edges.
int64_t at(int day, int hour, int minute, int second = 0) {
  const int64_t base = local_time_of_day(1'800'000'000, 12, 0);
  return local_time_of_day(base + int64_t{day} * 86400, hour, minute) + second;
}

TEST(TimedEvents, TimeOfDayText) {
  const struct {
    const char* text;
    int minute;
  } cases[] = {
      {"05:00", 300}, {"00:00", 0},  {"23:59", 1439}, {"7:05", 425},  {" 05:00 ", 300},
      {"24:00", -1},  {"12:60", -1}, {"0500", -1},    {"5:0", -1},    {"", -1},
      {":30", -1},    {"ab:cd", -1}, {"123:00", -1},  {"05:00x", -1}, {"-1:00", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(event_minute_of_day(c.text), c.minute) << '"' << c.text << '"';
}

TEST(TimedEvents, DueInTheWindowOnlyAndInTimeOrder) {
  const std::vector<EventDef> events = {
      event("05:00", "KCLEANDB /SUPERCLEAN"), event("04:30", "early"), event("bad", "never"),
      event("05:00", ""),  // no command: skipped as the loader would
      event("23:30", "late"),
  };
  auto indices = [&](int64_t from, int64_t to) {
    std::vector<size_t> out;
    for (const DueEvent& d : events_due(events, from, to)) out.push_back(d.index);
    return out;
  };
  EXPECT_EQ(indices(at(0, 4, 59, 59), at(0, 5, 0, 0)), (std::vector<size_t>{0}));
  // The window is (from, to]: a check at 05:00:00 exactly has had it.
  EXPECT_EQ(indices(at(0, 5, 0, 0), at(0, 5, 0, 1)), (std::vector<size_t>{}));
  // A late check (the server was busy) catches up, earlier time first.
  EXPECT_EQ(indices(at(0, 4, 0), at(0, 5, 10)), (std::vector<size_t>{1, 0}));
  // Over midnight: last night's 23:30 comes in.
  EXPECT_EQ(indices(at(0, 23, 0), at(1, 0, 30)), (std::vector<size_t>{4}));
  // A window of several days brings each event once, at its latest time.
  EXPECT_EQ(indices(at(0, 6, 0), at(3, 6, 0)), (std::vector<size_t>{4, 1, 0}));
  EXPECT_TRUE(indices(at(0, 6, 0), at(0, 6, 0)).empty());
  EXPECT_TRUE(indices(at(0, 6, 0), at(0, 5, 0)).empty());
}

TEST(TimedEvents, ScheduleRunsEachEventOncePerDay) {
  const std::vector<EventDef> events = {event("05:00", "KCLEANDB /SUPERCLEAN")};
  std::vector<std::string> ran;
  EventRunner run = [&](const std::string& command) {
    ran.push_back(command);
    return std::string();
  };

  // Started after 05:00: today's time passed while the server was down.
  EventSchedule late(at(0, 5, 0, 30));
  EXPECT_EQ(late.check(events, at(0, 5, 0, 31), run), 0);
  EXPECT_EQ(late.check(events, at(0, 23, 0), run), 0);
  EXPECT_EQ(late.check(events, at(1, 5, 0, 0), run), 1);
  ran.clear();

  EventSchedule s(at(0, 4, 59, 58));
  EXPECT_EQ(s.check(events, at(0, 4, 59, 59), run), 0);
  EXPECT_EQ(s.check(events, at(0, 5, 0, 0), run), 1);
  // Every later check in the same minute and after: nothing.
  for (int second = 1; second < 60; ++second) EXPECT_EQ(s.check(events, at(0, 5, 0, second), run), 0);
  EXPECT_EQ(s.check(events, at(0, 12, 0), run), 0);
  // The clock set back over 05:00 does not run it again that day.
  EXPECT_EQ(s.check(events, at(0, 4, 0), run), 0);
  EXPECT_EQ(s.check(events, at(0, 5, 30), run), 0);
  // A busy spell over the next day's time: it runs once when the check comes.
  EXPECT_EQ(s.check(events, at(1, 4, 59), run), 0);
  EXPECT_EQ(s.check(events, at(1, 5, 3), run), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"KCLEANDB /SUPERCLEAN", "KCLEANDB /SUPERCLEAN"}));
}

TEST(TimedEvents, ScheduleFollowsTheTableItIsGiven) {
  // A reload that adds an event before its time runs it; one whose time is
  // already past for today waits for tomorrow.
  std::vector<EventDef> events;
  int count = 0;
  EventRunner run = [&](const std::string&) {
    ++count;
    return std::string();
  };
  EventSchedule s(at(0, 4, 0));
  EXPECT_EQ(s.check(events, at(0, 4, 30), run), 0);
  events = {event("04:45", "a"), event("04:15", "b")};
  EXPECT_EQ(s.check(events, at(0, 5, 0), run), 1);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tarq
