#include "messages/editor/editor.h"

#include "messages/editor/text_lines.h"

namespace tarq {

int edit_text(Context& context, std::string_view title, TextLines& lines, int limit) {
  set_activity(context, "Writing");
  const bool full_screen = context.terminal.ansi && (context.user.flags & kUserFlagFullScreenEditor) &&
                           (context.terminal.video_mode == 1 || context.terminal.video_mode == 2);
  int saved = full_screen ? full_screen_editor(context, title, lines, limit) : line_editor(context, lines, limit);
  if (saved) drop_trailing_empty(lines);
  return saved;
}

}  // namespace tarq
