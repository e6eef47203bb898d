// The full-screen editor fed any keys a caller can send: it never crashes, never makes a line longer than 80
// bytes, never leaves the cursor outside the text or inside a heart code, and keeps the cursor line in view.
// The first two bytes choose the line limit and the text rows; bytes 0xF0-0xFF stand for the editing keys.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "messages/editor/full_screen_state.h"
#include "session/output.h"

using namespace tarq;

namespace {

// The cursor stands on a character boundary: walking the line by characters meets it.
bool on_boundary(const std::string& line, size_t column) {
  size_t i = 0;
  while (i < column) i += line[i] == kHeart && i + 1 < line.size() ? 2 : 1;
  return i == column;
}

void check(const FullScreenState& s, int limit) {
  if (s.lines.empty()) abort();
  if (static_cast<int>(s.lines.size()) > std::max(limit, 1)) abort();
  for (const std::string& line : s.lines)
    if (line.size() > kEditorLineBytes) abort();
  if (s.line < 0 || s.line >= static_cast<int>(s.lines.size())) abort();
  const std::string& current = s.lines[static_cast<size_t>(s.line)];
  if (s.column > current.size() || !on_boundary(current, s.column)) abort();
  if (s.line < s.top || s.line >= s.top + s.rows) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int limit = 1 + data[0] % kEditorLineLimit;
  const int rows = 1 + data[1] % 57;
  FullScreenState s;
  fs_start(s, {}, limit, rows);
  for (size_t i = 2; i < size; ++i) {
    const int key = data[i] >= 0xF0 ? 256 + (data[i] - 0xF0) : data[i];
    apply_key(s, key);
    scroll_to_cursor(s);
    check(s, limit);
  }
  return 0;
}
