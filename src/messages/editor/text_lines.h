#pragma once

#include <string>
#include <string_view>

#include "messages/editor/editor.h"

namespace tarq {

// Helpers over editor lines shared by both editors, the quote dialog and the file editor.

// The text cut to 80 bytes; a heart code cut in half at the end is dropped whole.
std::string cut_line(std::string_view text);
// Screen columns of the first `bytes` bytes of a line: a heart code takes none.
int screen_column(std::string_view line, size_t bytes);
// Drops empty lines at the end.
void drop_trailing_empty(TextLines& lines);
// The limit an editor works with: at most 200, never negative.
int clamp_limit(int limit);

}  // namespace tarq
