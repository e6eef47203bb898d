#include "messages/editor/full_screen_state.h"

#include <algorithm>

#include "core/platform/console_keys.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "messages/editor/text_lines.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr int kWrapColumn = 79;

std::string& current(FullScreenState& s) { return s.lines[static_cast<size_t>(s.line)]; }
int line_count(const FullScreenState& s) { return static_cast<int>(s.lines.size()); }
bool below_limit(const FullScreenState& s) { return line_count(s) < s.limit; }

// Byte length of the character starting at `at`: a heart code is two bytes (one when cut off at the end).
size_t char_length(std::string_view line, size_t at) {
  return line[at] == kHeart && at + 1 < line.size() ? 2 : 1;
}

// Start of the character before `at`; found from the line start since "\3\3" is one heart code.
size_t previous_start(std::string_view line, size_t at) {
  size_t i = 0, last = 0;
  while (i < at) {
    last = i;
    i += char_length(line, i);
  }
  return last;
}

// The byte index of screen column `wanted`, clipped to the line.
size_t byte_of_column(std::string_view line, int wanted) {
  size_t i = 0;
  int col = 0;
  while (i < line.size()) {
    if (line[i] == kHeart) {
      i += char_length(line, i);
      continue;
    }
    if (col >= wanted) break;
    ++col;
    ++i;
  }
  return i;
}

KeyEffect moved(FullScreenState& s) {
  s.wanted = screen_column(current(s), s.column);
  return KeyEffect::kCursor;
}

KeyEffect go_to_line(FullScreenState& s, int line) {
  line = std::clamp(line, 0, line_count(s) - 1);
  if (line == s.line) return KeyEffect::kNone;
  s.line = line;
  s.column = byte_of_column(current(s), s.wanted);
  return KeyEffect::kCursor;
}

KeyEffect structure(FullScreenState& s, int from) {
  s.dirty_from = std::max(0, from);
  s.wanted = screen_column(current(s), s.column);
  return KeyEffect::kStructure;
}

void insert_line(FullScreenState& s, int at, std::string text) {
  s.lines.insert(s.lines.begin() + at, std::move(text));
}

// After a character went in: a line reaching 79 columns wraps at its last blank, or opens an empty line.
KeyEffect wrap(FullScreenState& s, KeyEffect effect) {
  std::string& text = current(s);
  if (screen_column(text, text.size()) < kWrapColumn || !below_limit(s)) return effect;
  const int at = s.line;
  size_t blank = text.rfind(' ');
  if (blank != std::string::npos && blank >= 1) {
    std::string tail = text.substr(blank + 1);
    text.erase(blank);
    insert_line(s, at + 1, std::move(tail));  // `text` is no longer valid from here
    if (s.column > blank) {  // the cursor was in the moved word: it follows it
      s.column -= blank + 1;
      ++s.line;
    } else {
      s.column = std::min(s.column, blank);
    }
  } else {
    insert_line(s, at + 1, "");
    ++s.line;
    s.column = 0;
  }
  return structure(s, at);
}

KeyEffect type_char(FullScreenState& s, char c) {
  std::string& text = current(s);
  KeyEffect effect = KeyEffect::kLine;
  if (s.insert || s.column >= text.size()) {
    if (text.size() > kEditorLineBytes - 1) return KeyEffect::kNone;
    if (s.column >= text.size()) effect = KeyEffect::kAppended;
    text.insert(s.column, 1, c);
  } else {
    text.replace(s.column, char_length(text, s.column), 1, c);
  }
  ++s.column;
  s.wanted = screen_column(text, s.column);
  return wrap(s, effect);
}

KeyEffect heart_key(FullScreenState& s, int key) {
  s.heart = false;
  if (key == '?') return KeyEffect::kColors;
  if (key > 255 || heart_code_of(static_cast<char>(key)) < 0) return KeyEffect::kNone;
  std::string& text = current(s);
  if (text.size() >= kEditorLineBytes - 1) return KeyEffect::kNone;
  text.insert(s.column, {kHeart, upper_char(static_cast<char>(key))});
  s.column += 2;
  return KeyEffect::kLine;
}

KeyEffect enter(FullScreenState& s) {
  if (equals_nocase(current(s), "/S")) {
    current(s).clear();
    s.column = 0;
    return KeyEffect::kSave;
  }
  if (!below_limit(s)) return KeyEffect::kBell;
  std::string tail = current(s).substr(s.column);
  current(s).erase(s.column);
  const int at = s.line;
  insert_line(s, at + 1, std::move(tail));
  ++s.line;
  s.column = 0;
  return structure(s, at);
}

KeyEffect delete_here(FullScreenState& s) {
  std::string& text = current(s);
  if (s.column < text.size()) {
    text.erase(s.column, char_length(text, s.column));
    return KeyEffect::kLine;
  }
  if (s.line + 1 >= line_count(s)) return KeyEffect::kNone;
  const std::string& next = s.lines[static_cast<size_t>(s.line + 1)];
  if (text.size() + next.size() > kEditorLineBytes) return KeyEffect::kNone;
  text += next;
  s.lines.erase(s.lines.begin() + s.line + 1);
  return structure(s, s.line);
}

KeyEffect backspace(FullScreenState& s) {
  std::string& text = current(s);
  if (s.column > 0) {
    size_t start = previous_start(text, s.column);
    text.erase(start, s.column - start);
    s.column = start;
    s.wanted = screen_column(text, s.column);
    return KeyEffect::kLine;
  }
  if (s.line == 0) return KeyEffect::kNone;
  std::string& previous = s.lines[static_cast<size_t>(s.line - 1)];
  if (previous.size() + text.size() > kEditorLineBytes) return KeyEffect::kNone;
  s.column = previous.size();
  previous += text;
  s.lines.erase(s.lines.begin() + s.line);
  --s.line;
  return structure(s, s.line);
}

KeyEffect cut_line_key(FullScreenState& s) {
  s.cut = current(s);
  if (line_count(s) == 1) {
    current(s).clear();
  } else {
    s.lines.erase(s.lines.begin() + s.line);
    s.line = std::min(s.line, line_count(s) - 1);
  }
  s.column = 0;
  return structure(s, s.line);
}

KeyEffect insert_at_cursor(FullScreenState& s, const std::string& text) {
  if (!below_limit(s)) return KeyEffect::kNone;
  insert_line(s, s.line, text);
  s.column = 0;
  return structure(s, s.line);
}

}  // namespace

void fs_start(FullScreenState& s, TextLines lines, int limit, int rows) {
  s = FullScreenState{};
  s.lines = std::move(lines);
  for (std::string& line : s.lines) line = cut_line(line);
  if (s.lines.empty()) s.lines.emplace_back();
  s.limit = clamp_limit(limit);
  s.rows = std::max(1, rows);
  s.line = line_count(s) - 1;
  s.column = current(s).size();
  s.wanted = screen_column(current(s), s.column);
  s.top = s.line >= s.rows ? s.line - s.rows + 1 : 0;
}

KeyEffect apply_key(FullScreenState& s, int key) {
  if (s.heart) return heart_key(s, key);
  if (s.escape) {
    s.escape = false;
    return key == kEsc ? KeyEffect::kMenu : KeyEffect::kNone;
  }
  std::string& text = current(s);
  switch (key) {
    case kEsc:
      s.escape = true;
      return KeyEffect::kNone;
    case kKeyUp:
      return go_to_line(s, s.line - 1);
    case kKeyDown:
      return go_to_line(s, s.line + 1);
    case kKeyPageUp:
    case kCtrlU:
      return go_to_line(s, s.line - s.rows);
    case kKeyPageDown:
    case kCtrlN:
      return go_to_line(s, s.line + s.rows);
    case kKeyLeft:
      if (s.column > 0) {
        // One screen column: colour codes on the way take none.
        do s.column = previous_start(text, s.column);
        while (s.column > 0 && text[s.column] == kHeart);
      } else if (s.line > 0) {
        --s.line;
        s.column = current(s).size();
      } else {
        return KeyEffect::kNone;
      }
      return moved(s);
    case kKeyRight:
      if (s.column < text.size()) {
        while (s.column < text.size() && text[s.column] == kHeart) s.column += char_length(text, s.column);
        if (s.column < text.size()) s.column += char_length(text, s.column);
      } else if (s.line + 1 < line_count(s)) {
        ++s.line;
        s.column = 0;
      } else {
        return KeyEffect::kNone;
      }
      return moved(s);
    case kKeyHome:
    case kCtrlA:
      s.column = 0;
      return moved(s);
    case kKeyEnd:
    case kCtrlE:
      s.column = text.size();
      return moved(s);
    case kKeyInsert:
    case kCtrlO:
      s.insert = !s.insert;
      return KeyEffect::kCursor;
    case kKeyDelete:
    case kCtrlD:
      return delete_here(s);
    case kBackspace:
    case kDel:
      return backspace(s);
    case kEnter:
      return enter(s);
    case kCtrlF:
      return insert_at_cursor(s, "");
    case kCtrlG:
      return insert_at_cursor(s, s.cut);
    case kCtrlY:
      return cut_line_key(s);
    case kCtrlX:
      text.clear();
      s.column = 0;
      s.wanted = 0;
      return KeyEffect::kLine;
    case kCtrlP:
      s.heart = true;
      return KeyEffect::kNone;
    case kCtrlL:
      return KeyEffect::kRedraw;
    case kCtrlZ:
      return KeyEffect::kHelp;
    default:
      if (key >= 32 && key <= 254) return type_char(s, static_cast<char>(key));
      return KeyEffect::kNone;
  }
}

bool scroll_to_cursor(FullScreenState& s) {
  int top = s.top;
  if (s.line < top) top = s.line;
  else if (s.line >= top + s.rows) top = s.line - s.rows + 1;
  if (top == s.top) return false;
  s.top = top;
  return true;
}

void append_lines(FullScreenState& s, const TextLines& more) {
  for (const std::string& text : more) {
    if (line_count(s) == 1 && s.lines[0].empty()) {
      s.lines[0] = cut_line(text);
      continue;
    }
    if (!below_limit(s)) break;
    s.lines.push_back(cut_line(text));
  }
}

}  // namespace tarq
