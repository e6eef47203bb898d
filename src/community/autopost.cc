#include "community/autopost.h"

#include "community/notices.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/text_codes.h"

namespace tarq {

std::string autopost_file_path() { return join_path(cfg().Data, "AUTOPOST.TXT"); }

std::vector<std::string> split_autoposts(std::string_view text, size_t most) {
  std::vector<std::string> entries;
  while (!text.empty() && entries.size() < most) {
    const size_t end = text.find(kAutopostSeparator);
    entries.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + kAutopostSeparator.size());
  }
  return entries;
}

std::string autopost_safe_text(std::string_view text) {
  std::string safe;
  for (char ch : notice_safe_text(text)) {
    if (ch == '%') safe += '%';
    safe += ch;
  }
  return safe;
}

std::string autopost_entry(std::string_view handle, std::string_view date, const std::vector<std::string>& lines) {
  std::string entry = "\0032" + autopost_safe_text(handle) + " \0031(" + std::string(date) + ")\0030\n";
  for (const std::string& line : lines) entry += "  " + autopost_safe_text(line) + "\n";
  return entry;
}

int add_autopost(const std::string& entry) {
  FileLockGuard lock;
  std::string path = autopost_file_path();
  if (auto found = resolve_case(path)) path = *found;
  std::vector<std::string> entries;
  if (auto text = read_whole_file(path)) entries = split_autoposts(*text);
  const size_t from = entries.size() > kAutopostsKept ? entries.size() - kAutopostsKept : 0;
  std::string out;
  for (size_t i = from; i < entries.size(); ++i) out += entries[i] + std::string(kAutopostSeparator);
  out += entry;
  return write_file_atomic(path, out);
}

void autopost_board(Context& c) {
  show_string(c, 262, "\0037------------------------------------ AutoPost ---------------------------------");
  if (auto path = resolve_case(autopost_file_path())) {
    if (auto text = read_whole_file(*path)) {
      for (const std::string& entry : split_autoposts(*text, SIZE_MAX)) {
        if (c.output.aborted) break;
        put_text(c, expand_codes(c, entry, {}));
        if (!entry.empty() && entry.back() != '\n') newline(c);
      }
    }
  }
  show_string(c, 263, "\0037" + std::string(78, '-'));
  if (c.user.security_level < cfg().Autopost) return;
  show_string(c, 264, "%pWrite an Autopost?<");
  if (ask_yes_no(c, 0) != 1) return;
  show_string(c, 265, "%pYou may enter up to 3 lines:");
  std::vector<std::string> lines;
  while (lines.size() < kAutopostLines && !c.hung_up) {
    put_textf(c, "%d: ", static_cast<int>(lines.size() + 1));
    std::string line;
    input_line_empty(c, line, kAutopostLineMax, 0);
    if (trim(line).empty()) break;
    lines.push_back(std::string(trim_right(line)));
  }
  if (lines.empty() || c.hung_up) return;
  show_string(c, 266, "%pIs this what you want?<");
  if (ask_yes_no(c, 1) != 1) return;
  const std::string today = today_yyyymmdd();
  const std::string date = today.substr(4, 2) + "/" + today.substr(6, 2) + "/" + today.substr(2, 2);
  // A file that cannot be rewritten keeps its old entries; the new one is lost.
  add_autopost(autopost_entry(c.user.handle, date, lines));
}

}  // namespace tarq
