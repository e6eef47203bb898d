#include "users/callers_log.h"
#include "core/platform/clock.h"

#include <ctime>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/output.h"
#include "session/show_string.h"

namespace tarq {

namespace {

std::string field_text(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch == '|' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

// Lines of the log without their line ends; a last line without one counts.
std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string callers_log_path() {
  const std::string path = join_path(cfg().Data, "CALLERS.LOG");
  if (auto found = resolve_case(path)) return *found;
  return path;
}

std::string format_caller_line(int64_t when, int channel, int user_number, std::string_view handle,
                               std::string_view city, std::string_view state, int calls) {
  time_t t = static_cast<time_t>(when);
  struct tm tm {};
  localtime_r(&t, &tm);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d|%H:%M", &tm);
  const std::string h = field_text(handle), ci = field_text(city), st = field_text(state);
  const char* comma = (!ci.empty() && !st.empty()) ? ", " : "";
  return format("%s|%d|%d|%s|%s%s%s|%d\r\n", stamp, channel, user_number, h.c_str(), ci.c_str(), comma,
                st.c_str(), calls);
}

std::string callers_log_newer_half(std::string_view text) {
  size_t brk = text.find('\n', text.size() / 2);
  if (brk == std::string_view::npos) return {};
  return std::string(text.substr(brk + 1));
}

int append_caller_line(const std::string& line) {
  FileLockGuard lock;
  const std::string path = callers_log_path();
  if (append_file(path, line) != 0) return -1;
  if (file_length(path) > kCallersLogLimit) {
    if (auto text = read_whole_file(path)) write_file_atomic(path, callers_log_newer_half(*text));
  }
  return 0;
}

int log_caller(Context& c) {
  const UserRecord& u = c.user;
  return append_caller_line(
      format_caller_line(now_seconds(), c.channel, u.number, u.handle, u.city, u.state, u.calls));
}

std::vector<std::string_view> split_caller_line(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t bar = line.find('|');
    fields.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  if (fields.size() < 6) fields.clear();
  return fields;
}

void show_callers(Context& c, int count) {
  const std::string shown = std::to_string(count);
  if (count > 0) {
    show_string(c, 155, "\n%bLast %s Callers:", {shown});
  } else {
    show_string(c, 154, "\n%bToday's Callers:");
  }
  auto text = read_whole_file(callers_log_path());
  if (!text) return;

  std::vector<std::string_view> lines = log_lines(*text);
  std::vector<std::vector<std::string_view>> chosen;
  if (count > 0) {
    size_t first = lines.size() > static_cast<size_t>(count) ? lines.size() - static_cast<size_t>(count) : 0;
    for (size_t i = first; i < lines.size(); ++i) {
      auto f = split_caller_line(lines[i]);
      if (!f.empty()) chosen.push_back(std::move(f));
    }
  } else {
    const std::string today = today_yyyymmdd();
    for (std::string_view line : lines) {
      auto f = split_caller_line(line);
      if (!f.empty() && f[0] == today) chosen.push_back(std::move(f));
    }
  }

  c.output.aborted = 0;
  set_heart_color(c, c.user.colors[kColorLine]);
  put_text(c, "Date     Time  Ch  User                           From\n");
  for (const auto& f : chosen) {
    if (c.output.aborted || check_abort(c)) break;
    // A date field shorter than YYYYMMDD shows what it has.
    std::string date(f[0]);
    date.resize(8, ' ');
    set_heart_color(c, c.user.colors[kColorBase]);
    put_textf(c, "%.2s/%.2s/%.2s %-5s %2s  ", date.c_str() + 4, date.c_str() + 6, date.c_str() + 2,
              std::string(f[1]).c_str(), std::string(f[2]).c_str());
    set_heart_color(c, 2);
    put_textf(c, "%-30.30s ", std::string(f[4]).c_str());
    set_heart_color(c, 9);
    put_textf(c, "%s\n", std::string(f[5]).c_str());
  }
  set_heart_color(c, 0);
}

}  // namespace tarq
