#include <algorithm>
#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/editor/full_screen_view.h"
#include "messages/editor/text_lines.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr char kColorCodes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool key_waiting(Context& c) {
  return c.input.stuffed_pos < static_cast<int>(c.input.stuffed.size()) || peek_key(c) >= 0;
}

int text_row(const FullScreenEditor& e, int line) { return line - e.state.top + 3; }

void place_cursor(Context& c, const FullScreenEditor& e) {
  const FullScreenState& s = e.state;
  gotoxy(c, text_row(e, s.line), screen_column(s.lines[static_cast<size_t>(s.line)], s.column) + 1);
}

// One text row: the line (heart codes shown as colours, never a page pause) or nothing past the end.
void draw_row(Context& c, const FullScreenEditor& e, int line) {
  gotoxy(c, text_row(e, line), 1);
  set_heart_color(c, 0);
  if (line < static_cast<int>(e.state.lines.size())) {
    put_text(c, e.state.lines[static_cast<size_t>(line)]);
    set_heart_color(c, 0);
  }
  clear_eol(c);
}

void draw_rows_from(Context& c, const FullScreenEditor& e, int first) {
  const int top = e.state.top;
  for (int line = std::max(first, top); line < top + e.state.rows; ++line) draw_row(c, e, line);
}

void draw_status(Context& c, const FullScreenEditor& e) {
  const FullScreenState& s = e.state;
  gotoxy(c, e.screen_rows, 1);
  set_heart_color(c, c.user.colors[kColorBase]);
  put_textf(c, "Line %d/%d  Col %d  %s", s.line + 1, static_cast<int>(s.lines.size()),
            screen_column(s.lines[static_cast<size_t>(s.line)], s.column) + 1, s.insert ? "Ins" : "Ovr");
  clear_eol(c);
}

void show_colors(Context& c, FullScreenEditor& e) {
  gotoxy(c, e.screen_rows, 1);
  clear_eol(c);
  show_string(c, 21, "%bColors:<");
  for (const char* code = kColorCodes; *code; ++code) {
    set_heart_color(c, heart_code_of(*code));
    put_bytes(c, code, 1);
  }
  set_heart_color(c, 0);
  get_key(c);
  draw_status(c, e);
}

void show_help(Context& c, FullScreenEditor& e) {
  cls(c);
  if (!show_text_file(c, "FEDITHLP.TXT")) put_text(c, "ESC twice for the menu.\n");
  // A page pause waits only on a full page; the help must stay until a key, however short it is.
  c.output.aborted = 0;
  press_any_key(c);
  fs_full_redraw(c, e);
}

// The rows the editor uses: the caller's screen, within what it draws well.
int screen_rows_for(const Context& c) {
  const int rows = c.terminal.height <= 9 ? 24 : c.terminal.height;
  return std::min(rows, 60);
}

// U)pload: a received text file joins the end of the text.
void upload_text(Context& c, FullScreenEditor& e) {
  newline(c);
  show_string(c, 24, "%pUpload text file: <");
  newline(c);
  auto receive = services().text_upload_receiver;
  if (!receive) {
    put_text(c, "Uploading is not available.\n");
    press_any_key(c);
  } else {
    std::string folder = join_path(cfg().Temp, format("NODE%d", c.channel));
    make_folders(folder);
    std::string path = receive(c, folder);
    if (!path.empty()) {
      if (std::optional<std::string> text = read_whole_file(path))
        append_lines(e.state, split_text(*text, kEditorLineLimit));
      file_delete(path);
    }
  }
  fs_full_redraw(c, e);
}

StepResult save(Context& c, FullScreenEditor& e) {
  drop_trailing_empty(e.state.lines);
  cls(c);
  return StepResult::kSaved;
}

StepResult menu(Context& c, FullScreenEditor& e) {
  for (;;) {
    gotoxy(c, e.screen_rows, 1);
    clear_eol(c);
    show_string(c, 22, "%pS)ave A)bort U)pload Text C)ontinue:<");
    for (;;) {
      int key = get_key(c);
      if (key < 0) return StepResult::kAborted;  // the session ended
      if (key < 256) key = upper_char(static_cast<char>(key));
      if (key == '\r' || key == 27 || key == 'C') {
        fs_full_redraw(c, e);
        return StepResult::kContinue;
      }
      if (key == 'S') return save(c, e);
      if (key == 'U') {
        upload_text(c, e);
        return StepResult::kContinue;
      }
      if (key == 'A') {
        gotoxy(c, e.screen_rows, 1);
        clear_eol(c);
        show_string(c, 409, "Abort: Confirm?<");
        if (ask_yes_no(c, 0)) {
          cls(c);
          return StepResult::kAborted;
        }
        fs_full_redraw(c, e);
        return StepResult::kContinue;
      }
    }
  }
}

}  // namespace

void fs_setup(Context& c, FullScreenEditor& e, std::string_view title, TextLines lines, int limit) {
  e.screen_rows = screen_rows_for(c);
  e.title = std::string(title);
  fs_start(e.state, std::move(lines), limit, e.screen_rows - 3);
}

void fs_resize(Context& c, FullScreenEditor& e) {
  FullScreenState& s = e.state;
  e.screen_rows = screen_rows_for(c);
  s.rows = e.screen_rows - 3;
  // A taller window shows more of the text above rather than empty rows below.
  s.top = std::max(0, std::min(s.top, static_cast<int>(s.lines.size()) - s.rows));
  scroll_to_cursor(s);
  fs_full_redraw(c, e);
}

void fs_full_redraw(Context& c, FullScreenEditor& e) {
  cls(c);
  gotoxy(c, 1, 1);
  show_string(c, 20, "%p%s %b[ESC] Twice/Menu ^Z=Help<", {e.title});
  gotoxy(c, 2, 1);
  set_heart_color(c, c.user.colors[kColorLine]);
  put_bytes(c, std::string(80, '-'));
  draw_rows_from(c, e, e.state.top);
  draw_status(c, e);
  place_cursor(c, e);
}

StepResult fs_step(Context& c, FullScreenEditor& e, int key) {
  FullScreenState& s = e.state;
  const int old_line = s.line;
  const KeyEffect effect = apply_key(s, key);
  bool echoed = false;
  switch (effect) {
    case KeyEffect::kSave:
      return save(c, e);
    case KeyEffect::kMenu:
      return menu(c, e);
    case KeyEffect::kRedraw:
      fs_full_redraw(c, e);
      return StepResult::kContinue;
    case KeyEffect::kHelp:
      show_help(c, e);
      return StepResult::kContinue;
    case KeyEffect::kColors:
      show_colors(c, e);
      break;
    case KeyEffect::kBell:
      bell(c);
      break;
    default:
      break;
  }
  if (scroll_to_cursor(s)) {
    draw_rows_from(c, e, s.top);
  } else if (effect == KeyEffect::kStructure) {
    draw_rows_from(c, e, std::min(s.dirty_from, old_line));
  } else if (effect == KeyEffect::kAppended && s.lines[static_cast<size_t>(s.line)].find(kHeart) == std::string::npos) {
    // The cursor already stands where the character goes: echoing it is the whole redraw.
    const std::string& text = s.lines[static_cast<size_t>(s.line)];
    set_heart_color(c, 0);
    put_bytes(c, text.data() + text.size() - 1, 1);
    echoed = true;
  } else if (effect == KeyEffect::kLine || effect == KeyEffect::kAppended) {
    draw_row(c, e, s.line);
  }
  // While keys wait (a paste) the status line is left alone, so each key costs the same however long the text.
  if (!key_waiting(c)) {
    draw_status(c, e);
    place_cursor(c, e);
  } else if (!echoed) {
    place_cursor(c, e);
  }
  return StepResult::kContinue;
}

int full_screen_editor(Context& c, std::string_view title, TextLines& lines, int limit) {
  FullScreenEditor e;
  fs_setup(c, e, title, std::move(lines), limit);
  fs_full_redraw(c, e);
  for (;;) {
    // A resize seen while the menu or the help had the screen.
    if (screen_rows_for(c) != e.screen_rows) fs_resize(c, e);
    const int key = get_screen_key(c);
    if (key == kWindowResized) {
      fs_resize(c, e);
      continue;
    }
    StepResult result = key < 0 ? StepResult::kAborted : fs_step(c, e, key);
    if (result == StepResult::kContinue) continue;
    lines = std::move(e.state.lines);
    return result == StepResult::kSaved ? 1 : 0;
  }
}

}  // namespace tarq
