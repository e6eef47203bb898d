// The editor of RANDOM.CFG, the messages the `random` command shows.

#include <optional>

#include "console/config_screens.h"
#include "console/edit_form.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr size_t kRecordsPerPage = 18;

std::string padded(std::string_view line) {
  std::string out(line.substr(0, kRandomLine));
  out.resize(kRandomLine, ' ');
  return out;
}

}  // namespace

std::vector<std::string> random_first_lines(std::string_view content) {
  std::vector<std::string> out;
  for (size_t at = 0; at + kRandomRecord <= content.size(); at += kRandomRecord)
    out.emplace_back(trim_right(content.substr(at, kRandomLine)));
  return out;
}

std::string random_record(const std::array<std::string, 3>& lines) {
  std::string out;
  for (const std::string& l : lines) out += padded(l);
  return out;
}

std::string random_without(std::string_view content, size_t number) {
  std::string out;
  size_t n = 0;
  for (size_t at = 0; at + kRandomRecord <= content.size(); at += kRandomRecord)
    if (++n != number) out.append(content.substr(at, kRandomRecord));
  return out;
}

std::string random_file_path(const Config& c) {
  if (std::optional<std::string> found = find_file("RANDOM.CFG", {c.Main, c.Text})) return *found;
  return join_path(c.Main, "RANDOM.CFG");
}

void random_messages_screen(Context& c, ConfigEditing& e) {
  for (;;) {
    const std::string path = random_file_path(e.work);
    const std::string content = read_whole_file(path).value_or(std::string());
    const std::vector<std::string> lines = random_first_lines(content);
    cls(c);
    show_screen_title(c, "Random Messages");
    for (size_t i = 0; i < lines.size(); ++i) {
      put_textf(c, " %3d. %.70s\n", static_cast<int>(i + 1), lines[i].c_str());
      if ((i + 1) % kRecordsPerPage == 0 && i + 1 < lines.size()) {
        press_any_key(c);
        cls(c);
        show_screen_title(c, "Random Messages");
      }
    }
    put_text(c, "\nA)dd  D)elete  Q)uit: ");
    int key = get_screen_hotkey(c, "ADQ\r");
    if (key == kWindowResized) continue;
    if (key != 'A' && key != 'D') return;
    newline(c);
    if (key == 'D') {
      if (lines.empty()) return;
      put_text(c, "Delete #: ");
      std::string text;
      input_line_empty(c, text, 4, kInputDigits | kInputNoBar);
      int n = parse_int(text);
      if (n >= 1 && static_cast<size_t>(n) <= lines.size())
        write_file_atomic(path, random_without(content, static_cast<size_t>(n)));
      continue;
    }
    std::array<std::string, 3> record;
    for (int i = 0; i < 3; ++i) {
      put_textf(c, "Line %d: ", i + 1);
      input_line_empty(c, record[static_cast<size_t>(i)], static_cast<int>(kRandomLine), kInputNoBar);
    }
    // A short tail left by an older writer would shift every later record.
    std::string whole = content.substr(0, content.size() - content.size() % kRandomRecord) + random_record(record);
    write_file_atomic(path, whole);
  }
}

}  // namespace tarq
