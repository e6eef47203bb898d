#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// Usage statistics of the whole system, kept in STATS.DAT in the Data path.

enum StatCounter : int {
  kStatLogons = 0,
  kStatCallouts = 1,
  kStatPosts = 2,
  kStatEmails = 3,
  kStatDownloads = 4,
  kStatUploads = 5,
  kStatDoors = 6,
  kStatBusySeconds = 7,  // occupied telnet channels, summed every second
};
inline constexpr int kStatCounterCount = 8;
using StatCounts = std::array<int64_t, kStatCounterCount>;

struct Stats {
  std::string today;  // "YYYYMMDD" of the day the today counts belong to
  StatCounts total{};
  StatCounts today_count{};
  int64_t started = 0;  // Unix seconds
  bool changed = false;
};

// STATS.DAT as text, and back. Missing or unreadable lines leave zeros; a
// missing or non-positive start time becomes `now`.
Stats parse_stats(std::string_view text, int64_t now);
std::string format_stats(const Stats& stats);

// When `today` differs from the stored day: today's counts are cleared, the
// day replaced and the figures marked changed. True when that happened.
bool stats_apply_day(Stats& stats, std::string_view today);

// One second of the saver: adds the occupied channels to the busy counter.
// True when the file is due (something changed and 60 seconds passed since
// `last_write_ms`).
bool stats_tick(Stats& stats, int occupied, std::string_view today, int64_t now_ms,
                int64_t last_write_ms);

// Busy percentages: since the statistics began and since local midnight, each
// capped at 100 (`nodes` below 1 counts as 1).
void busy_percent(const Stats& stats, int nodes, int64_t now, int64_t midnight, int* since_start,
                  int* today);

// Process-wide statistics. stats_start reads STATS.DAT and starts the saver
// thread; stats_stop ends that thread and writes the file once more (the
// server calls it at shutdown). stats_count is ignored before stats_start.
void stats_start();
void stats_stop();
void stats_save();
void stats_count(int counter);
void stats_read(StatCounts* totals, StatCounts* today);
void stats_busy_percent(int* since_start, int* today);

}  // namespace tarq
