#include "console/edit_list.h"

#include <algorithm>

#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {

// A shown number typed after "%s which #? "; 0 when empty or out of range.
int ask_shown_number(Context& c, const char* question, size_t count) {
  set_heart_color(c, 3);
  put_text(c, question);
  set_heart_color(c, 0);
  std::string text;
  input_line_empty(c, text, 4, kInputDigits | kInputNoBar);
  int n = parse_int(text);
  return (n >= 1 && static_cast<size_t>(n) <= count) ? n : 0;
}

}  // namespace

void list_full(Context& c) {
  put_text(c, "List is full.\n");
  press_any_key(c);
}

ListChoice list_screen(Context& c, std::string_view title, const std::vector<std::string>& lines,
                       size_t& page) {
  for (;;) {
    const size_t pages = lines.empty() ? 1 : (lines.size() + kListPageSize - 1) / kListPageSize;
    if (page >= pages) page = pages - 1;
    cls(c);
    show_screen_title(c, title);
    newline(c);
    if (lines.empty()) put_text(c, "  (none)\n");
    for (size_t i = page * kListPageSize; i < lines.size() && i < (page + 1) * kListPageSize; ++i) {
      set_heart_color(c, 2);
      put_textf(c, " %3zu. ", i + 1);
      set_heart_color(c, 0);
      const int room = std::min(70, screen_columns(c) - 7);
      put_textf(c, "%.*s\n", std::max(room, 1), cut(lines[i], 120).c_str());
    }
    set_heart_color(c, 3);
    put_text(c, "\n#) Edit  A)dd  D)elete  M)ove  N)ext/P)rev page  Q)uit: ");
    std::string answer;
    get_number_or_key(c, "ADMNPQ\r", static_cast<int>(lines.size()), answer, 9);
    newline(c);
    if (answer.empty() || answer == "Q") return {};
    if (answer[0] >= '1' && answer[0] <= '9') return {ListAction::Edit, parse_int(answer), 0};
    switch (answer[0]) {
      case 'A':
        return {ListAction::Add, 0, 0};
      case 'D': {
        int n = ask_shown_number(c, "Delete which #? ", lines.size());
        if (n == 0) break;
        put_text(c, "Really delete");
        if (ask_yes_no(c, 0)) return {ListAction::Delete, n, 0};
        break;
      }
      case 'M': {
        int from = ask_shown_number(c, "Move which #? ", lines.size());
        if (from == 0) break;
        int to = ask_shown_number(c, "New position #? ", lines.size());
        if (to == 0) break;
        return {ListAction::Move, from, to};
      }
      case 'N':
        if (page + 1 < pages) ++page;
        break;
      case 'P':
        if (page > 0) --page;
        break;
    }
  }
}

}  // namespace tarq
