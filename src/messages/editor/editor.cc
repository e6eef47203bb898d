#include "messages/editor/editor.h"

#include <atomic>

#include "messages/editor/text_lines.h"

namespace tarq {

namespace {
std::atomic<TextUploadReceiver> g_upload_receiver{nullptr};
}  // namespace

void register_text_upload_receiver(TextUploadReceiver receiver) { g_upload_receiver.store(receiver); }
TextUploadReceiver text_upload_receiver() { return g_upload_receiver.load(); }

int edit_text(Context& context, std::string_view title, TextLines& lines, int limit) {
  set_activity(context, "Writing");
  const bool full_screen = context.ansi && (context.user.flags & kUserFlagFullScreenEditor) &&
                           (context.video_mode == 1 || context.video_mode == 2);
  int saved = full_screen ? full_screen_editor(context, title, lines, limit) : line_editor(context, lines, limit);
  if (saved) drop_trailing_empty(lines);
  return saved;
}

}  // namespace tarq
