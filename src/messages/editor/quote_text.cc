#include <string>

#include "messages/editor/editor.h"
#include "messages/editor/text_lines.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"

namespace tarq {

namespace {
constexpr int kQuotePage = 10;
}  // namespace

void quote_text(Context& context, std::string_view source, TextLines& lines, int limit) {
  limit = clamp_limit(limit);
  const TextLines quoted = split_text(source, kEditorLineLimit);
  if (quoted.empty()) return;
  const int count = static_cast<int>(quoted.size());
  int start = 0;
  while (static_cast<int>(lines.size()) < limit) {
    show_string(context, 45, "%b             ------------------[ Quoted Text ]-------------------");
    if (start >= count) return;
    int next_page = start + kQuotePage;
    for (int j = start; j < start + kQuotePage; ++j) {
      if (j >= count) return;
      set_heart_color(context, context.user.colors[kColorBase]);
      put_textf(context, "%s\n", quoted[static_cast<size_t>(j)].c_str());
      show_string(context, 46, "%b             -(A)dd Line-(S)kip Line-(N)ext Page-(Q)uit-(R)estart-");
      const int key = get_hotkey(context, "ASNQR\r");
      newline(context);
      if (key == 'A' || key == '\r') {
        lines.push_back(cut_line("> " + quoted[static_cast<size_t>(j)]));
        if (static_cast<int>(lines.size()) >= limit) return;
      } else if (key == 'S') {
        continue;
      } else if (key == 'N') {
        break;
      } else if (key == 'R') {
        // Restarting drops the whole message, lines written before the dialog included.
        lines.clear();
        next_page = 0;
        break;
      } else {
        return;  // Q, or the session ended
      }
    }
    start = next_page;
  }
}

}  // namespace tarq
