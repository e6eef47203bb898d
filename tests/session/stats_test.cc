#include "session/stats.h"
#include "core/platform/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/util/dates.h"
#include "strings_fixture.h"

namespace tarq {
namespace {

using strings_test::BoardFolder;

TEST(StatsFile, RoundTripAndDamagedInput) {
  Stats s;
  s.today = "20240229";
  for (int c = 0; c < kStatCounterCount; c++) {
    s.total[c] = 5000000000LL + c;  // beyond 32 bits
    s.today_count[c] = c;
  }
  s.started = 1700000000;
  std::string text = format_stats(s);
  EXPECT_TRUE(text.starts_with("20240229\r\n5000000000 0\r\n5000000001 1\r\n")) << text;
  Stats back = parse_stats(text, 42);
  EXPECT_EQ(back.today, s.today);
  EXPECT_EQ(back.total, s.total);
  EXPECT_EQ(back.today_count, s.today_count);
  EXPECT_EQ(back.started, s.started);

  struct Case {
    const char* name;
    const char* text;
    int64_t total2, today2, started;
  };
  const Case cases[] = {
      {"empty file", "", 0, 0, 42},
      {"missing lines", "20240101\n1 1\n2 2\n3 4\n", 3, 4, 42},
      {"LF only, blanks", "20240101\n0 0\n0 0\n  7   8 \n0 0\n0 0\n0 0\n0 0\n0 0\n99\n", 7, 8, 99},
      {"garbage counters", "20240101\nx\n1\nabc def\n", 0, 0, 42},
      {"total without today", "d\n0\n0\n9\n", 9, 0, 42},
      {"non-positive start", "d\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n-5\n", 0, 0, 42},
      {"overflowing number", "d\n0 0\n0 0\n99999999999999999999999 3\n", 0, 0, 42},
  };
  for (const Case& c : cases) {
    Stats p = parse_stats(c.text, 42);
    EXPECT_EQ(p.total[2], c.total2) << c.name;
    EXPECT_EQ(p.today_count[2], c.today2) << c.name;
    EXPECT_EQ(p.started, c.started) << c.name;
  }
}

TEST(StatsFile, DayChangeClearsTodayOnly) {
  Stats s;
  s.today = "20240101";
  s.total[0] = 10;
  s.today_count[0] = 3;
  EXPECT_FALSE(stats_apply_day(s, "20240101"));
  EXPECT_FALSE(s.changed);
  EXPECT_TRUE(stats_apply_day(s, "20240102"));
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.today, "20240102");
  EXPECT_EQ(s.total[0], 10);
  EXPECT_EQ(s.today_count[0], 0);
}

TEST(StatsFile, SaverTickWritesOnlyWhenDue) {
  Stats s;
  s.today = "20240101";
  // Idle and unchanged: never due.
  EXPECT_FALSE(stats_tick(s, 0, "20240101", 120000, 0));
  // Busy: counts channel-seconds, due once 60 s passed.
  EXPECT_FALSE(stats_tick(s, 3, "20240101", 59999, 0));
  EXPECT_TRUE(stats_tick(s, 3, "20240101", 60000, 0));
  EXPECT_EQ(s.total[kStatBusySeconds], 6);
  EXPECT_EQ(s.today_count[kStatBusySeconds], 6);
  // Idle but changed by the day change: due after the interval.
  s.changed = false;
  EXPECT_FALSE(stats_tick(s, 0, "20240102", 1000, 0));
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.today_count[kStatBusySeconds], 0);
  EXPECT_TRUE(stats_tick(s, 0, "20240102", 61000, 1000));
}

TEST(StatsFile, BusyPercent) {
  Stats s;
  s.started = 1000;
  s.total[kStatBusySeconds] = 500;
  s.today_count[kStatBusySeconds] = 50;
  int since = -1, today = -1;
  busy_percent(s, 2, 1249, 1199, &since, &today);  // 500*100/(2*250), 50*100/(2*51)
  EXPECT_EQ(since, 100);
  EXPECT_EQ(today, 49);
  busy_percent(s, 0, 1999, 1000, &since, &today);  // nodes below 1 count as 1
  EXPECT_EQ(since, 50);
  EXPECT_EQ(today, 5);
  s.total[kStatBusySeconds] = 1000000;
  busy_percent(s, 1, 1000, 1000, &since, &today);  // capped
  EXPECT_EQ(since, 100);
  s.total[kStatBusySeconds] = -7;  // a damaged file never gives a negative figure
  busy_percent(s, 1, 1000, 1000, &since, &today);
  EXPECT_EQ(since, 0);
}

class StatsProcess : public BoardFolder {
 protected:
  void TearDown() override {
    stats_stop();
    BoardFolder::TearDown();
  }
};

TEST_F(StatsProcess, CountsSavesAndClearsAfterMidnight) {
  // Yesterday's file: today's counts are cleared at start, totals kept.
  write("data/STATS.DAT", "19990101\r\n4 4\r\n0 0\r\n7 2\r\n0 0\r\n0 0\r\n0 0\r\n0 0\r\n0 0\r\n0\r\n");
  int64_t before = now_seconds();
  stats_start();
  stats_count(kStatPosts);
  stats_count(kStatPosts);
  stats_count(kStatLogons);
  stats_count(8);  // out of range: ignored
  stats_count(-1);
  StatCounts totals{}, today{};
  stats_read(&totals, &today);
  EXPECT_EQ(totals[kStatPosts], 9);
  EXPECT_EQ(today[kStatPosts], 2);
  EXPECT_EQ(totals[kStatLogons], 5);
  EXPECT_EQ(today[kStatLogons], 1);
  stats_save();
  Stats saved = parse_stats(read("data/STATS.DAT"), 0);
  EXPECT_EQ(saved.today, today_yyyymmdd());
  EXPECT_EQ(saved.total[kStatPosts], 9);
  EXPECT_GE(saved.started, before);  // a zero start time became now
  stats_stop();
  EXPECT_EQ(parse_stats(read("data/STATS.DAT"), 0).total[kStatPosts], 9);
}

TEST_F(StatsProcess, UnwritableFileKeepsCounting) {
  std::filesystem::remove_all(dir + "/data");
  write("data", "a file where the folder should be");
  stats_start();
  stats_count(kStatDoors);
  stats_save();
  stats_stop();
  StatCounts totals{};
  stats_read(&totals, nullptr);
  EXPECT_EQ(totals[kStatDoors], 1);
}

// Sessions count from many threads while the saver runs and saves.
TEST_F(StatsProcess, CountThreads) {
  stats_start();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; i++) stats_count(kStatDownloads);
    });
  }
  for (int i = 0; i < 5; i++) stats_save();
  for (auto& t : threads) t.join();
  stats_stop();
  EXPECT_EQ(parse_stats(read("data/STATS.DAT"), 0).total[kStatDownloads], 4000);
}

}  // namespace
}  // namespace tarq
