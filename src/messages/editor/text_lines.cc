#include "messages/editor/text_lines.h"

#include <algorithm>

#include "core/util/strings.h"
#include "session/output.h"

namespace tarq {

std::string cut_line(std::string_view text) {
  if (text.size() <= kEditorLineBytes) return std::string(text);
  std::string line(text.substr(0, kEditorLineBytes));
  // A heart byte whose code fell past the cut would colour whatever follows the line.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == kHeart) {
      ++i;
      if (i >= line.size()) {
        line.pop_back();
        break;
      }
    }
  }
  return line;
}

int screen_column(std::string_view line, size_t bytes) {
  bytes = std::min(bytes, line.size());
  int column = 0;
  for (size_t i = 0; i < bytes; ++i) {
    if (line[i] == kHeart) {
      ++i;  // the code byte takes no column either
      continue;
    }
    ++column;
  }
  return column;
}

void drop_trailing_empty(TextLines& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

int clamp_limit(int limit) { return std::clamp(limit, 0, kEditorLineLimit); }

std::string join_lines(const TextLines& lines) {
  std::string text;
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  text.reserve(total);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

TextLines split_text(std::string_view text, int limit) {
  TextLines lines;
  if (limit <= 0) return lines;
  size_t start = 0;
  while (start < text.size() && static_cast<int>(lines.size()) < limit) {
    size_t end = text.find('\n', start);
    std::string_view piece = end == std::string_view::npos ? text.substr(start) : text.substr(start, end - start);
    lines.push_back(cut_line(trim_right(piece)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace tarq
