#include "messages/editor/editor.h"

namespace tarq {

int full_screen_editor(Context& context, std::string_view, TextLines& lines, int limit) {
  return line_editor(context, lines, limit);
}

}  // namespace tarq
