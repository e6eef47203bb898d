#include "session/stats.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/thread.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/context.h"

namespace tarq {

namespace {

constexpr int64_t kWriteIntervalMs = 60 * 1000;

// Reads a signed decimal after blanks; false when there is none.
bool read_number(std::string_view& text, int64_t* value) {
  text = skip_blanks(text);
  size_t skip = (!text.empty() && text[0] == '+') ? 1 : 0;
  const char* begin = text.data() + skip;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), *value);
  if (ec != std::errc()) return false;
  text.remove_prefix(end - text.data());
  return true;
}

// Process-wide figures. g_mutex guards g_stats and g_running; g_write_mutex
// keeps whole-file writes in order without holding up stats_count.
std::mutex g_mutex;
std::mutex g_write_mutex;
Stats g_stats;
bool g_running = false;     // stats_start ran
bool g_stop = false;        // the saver is asked to end
bool g_saver_live = false;  // the saver thread runs
std::condition_variable g_wake;

std::string stats_path() { return join_path(cfg().Data, "STATS.DAT"); }

int64_t local_midnight(int64_t now) {
  time_t t = static_cast<time_t>(now);
  struct tm local {};
  localtime_r(&t, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return mktime_local(local);
}

// Writes the figures when `only_if_changed` is false or they changed. A
// failed write keeps them marked changed so the next save tries again.
void write_stats(bool only_if_changed) {
  std::lock_guard<std::mutex> write_lock(g_write_mutex);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (only_if_changed && !g_stats.changed) return;
    text = format_stats(g_stats);
    g_stats.changed = false;
  }
  if (write_file_atomic(stats_path(), text) != 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stats.changed = true;
  }
}

int occupied_telnet_channels() {
  int nodes = std::clamp(cfg().Nodes, 0, kMaxChannel);
  int count = 0;
  for (int channel = 1; channel <= nodes; channel++) {
    if (channel_occupied(channel)) count++;
  }
  return count;
}

void saver_loop() {
  int64_t last_write_ms = monotonic_ms();
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(g_mutex);
  while (!g_stop && !system_going_down()) {
    next += std::chrono::seconds(1);
    // After a long stall (a suspended machine) start afresh rather than
    // racing through the missed seconds.
    auto now = std::chrono::steady_clock::now();
    if (next < now - std::chrono::seconds(5)) next = now + std::chrono::seconds(1);
    if (g_wake.wait_until(lock, next, [] { return g_stop; })) break;
    lock.unlock();
    int occupied = occupied_telnet_channels();
    std::string today = today_yyyymmdd();
    int64_t now_ms = monotonic_ms();
    lock.lock();
    bool due = stats_tick(g_stats, occupied, today, now_ms, last_write_ms);
    if (due) {
      lock.unlock();
      write_stats(true);
      last_write_ms = now_ms;
      lock.lock();
    }
  }
  lock.unlock();
  write_stats(false);
  lock.lock();
  g_saver_live = false;
  g_wake.notify_all();
}

}  // namespace

Stats parse_stats(std::string_view text, int64_t now) {
  Stats stats;
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < 10) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    lines.push_back(trim(line));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  lines.resize(10);
  stats.today = std::string(lines[0]).substr(0, 8);
  for (int c = 0; c < kStatCounterCount; c++) {
    std::string_view line = lines[1 + c];
    int64_t value = 0;
    if (read_number(line, &value)) {
      stats.total[c] = value;
      if (read_number(line, &value)) stats.today_count[c] = value;
    }
  }
  std::string_view line = lines[9];
  int64_t started = 0;
  read_number(line, &started);
  stats.started = started > 0 ? started : now;
  return stats;
}

std::string format_stats(const Stats& stats) {
  std::string text = stats.today + "\r\n";
  for (int c = 0; c < kStatCounterCount; c++) {
    text += format("%lld %lld\r\n", static_cast<long long>(stats.total[c]),
                   static_cast<long long>(stats.today_count[c]));
  }
  text += format("%lld\r\n", static_cast<long long>(stats.started));
  return text;
}

bool stats_apply_day(Stats& stats, std::string_view today) {
  if (stats.today == today) return false;
  stats.today_count.fill(0);
  stats.today = std::string(today);
  stats.changed = true;
  return true;
}

bool stats_tick(Stats& stats, int occupied, std::string_view today, int64_t now_ms,
                int64_t last_write_ms) {
  stats_apply_day(stats, today);
  if (occupied > 0) {
    stats.total[kStatBusySeconds] += occupied;
    stats.today_count[kStatBusySeconds] += occupied;
    stats.changed = true;
  }
  return stats.changed && now_ms - last_write_ms >= kWriteIntervalMs;
}

void busy_percent(const Stats& stats, int nodes, int64_t now, int64_t midnight, int* since_start,
                  int* today) {
  int64_t n = std::max(nodes, 1);
  auto percent = [n](int64_t busy, int64_t seconds) {
    int64_t span = n * (std::max<int64_t>(seconds, 0) + 1);
    return static_cast<int>(std::clamp<int64_t>(busy * 100 / span, 0, 100));
  };
  *since_start = percent(stats.total[kStatBusySeconds], now - stats.started);
  *today = percent(stats.today_count[kStatBusySeconds], now - midnight);
}

void stats_start() {
  std::string path = stats_path();
  std::optional<std::string> text = read_whole_file(path);
  Stats loaded = parse_stats(text ? *text : std::string(), now_seconds());
  stats_apply_day(loaded, today_yyyymmdd());
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_saver_live) return;
  g_stats = std::move(loaded);
  g_running = true;
  g_stop = false;
  g_saver_live = true;
  if (start_thread(saver_loop) != 0) g_saver_live = false;
}

void stats_stop() {
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_running) return;
    g_stop = true;
    g_wake.notify_all();
    // The saver writes the file on its way out.
    g_wake.wait(lock, [] { return !g_saver_live; });
  }
  write_stats(true);
}

void stats_save() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_running) return;
  }
  write_stats(false);
}

void stats_count(int counter) {
  if (counter < 0 || counter >= kStatCounterCount) return;
  std::string today = today_yyyymmdd();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_running) return;
  stats_apply_day(g_stats, today);
  g_stats.total[counter]++;
  g_stats.today_count[counter]++;
  g_stats.changed = true;
}

void stats_read(StatCounts* totals, StatCounts* today) {
  std::string day = today_yyyymmdd();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_running) stats_apply_day(g_stats, day);
  if (totals) *totals = g_stats.total;
  if (today) *today = g_stats.today_count;
}

void stats_busy_percent(int* since_start, int* today) {
  int64_t now = now_seconds();
  int64_t midnight = local_midnight(now);
  std::string day = today_yyyymmdd();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_running) stats_apply_day(g_stats, day);
  busy_percent(g_stats, cfg().Nodes, now, midnight, since_start, today);
}

}  // namespace tarq
