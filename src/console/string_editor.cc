#include "console/string_editor.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "console/wfc_console.h"
#include "console/wfc_shell.h"
#include "core/config/config.h"
#include "core/platform/console.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/control_keys.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr size_t kDescriptionMax = 70;
constexpr size_t kGotoMax = 5;
constexpr size_t kStatusMax = 120;
constexpr size_t kFileLeftMax = 299;
constexpr int kTextWidthMax = 199;

constexpr char kRefusedTilde[] = "A line of a string may not begin with ~.";

constexpr char kHelpText[] =
    "\033[0m\033[2J\033[1;1H\033[1;36mString editor keys\033[0;37m\r\n\r\n"
    "  Arrows, Home, End    move the cursor\r\n"
    "  PgUp / PgDn          previous / next string\r\n"
    "  Enter                split the line (a new line of the string)\r\n"
    "  Backspace / Del      delete characters, joining lines at the ends\r\n"
    "  Ins                  insert or overwrite typing\r\n"
    "  Ctrl-C               a heart code; follow it with 0-9 or A-Z for the colour\r\n"
    "  Ctrl-Y               delete the current line\r\n"
    "  Ctrl-D               edit the description shown on the top line\r\n"
    "  F2                   save DEFAULT.S (the first save keeps DEFAULT.BAK)\r\n"
    "  F3                   go to a string number\r\n"
    "  F4                   list all strings\r\n"
    "  F5                   command shell\r\n"
    "  F9                   compile: save and load the strings into the running BBS\r\n"
    "  Esc                  quit (asks to save changes)\r\n\r\n"
    "  A line ending in '<' is shown without a line break after it; text in\r\n"
    "  double quotes is shown as typed.  %p, %b, %t and friends are the usual\r\n"
    "  HX string codes.\r\n\r\n"
    "\033[1;37mPress any key...\033[0m";

constexpr char kKeyBar[] =
    "\33[0;1;36m[F1]\33[0;37m Help \33[1;36m[F2]\33[0;37m Save \33[1;36m[F3]\33[0;37m Goto "
    "\33[1;36m[F4]\33[0;37m List \33[1;36m[F5]\33[0;37m Shell \33[1;36m[F9]\33[0;37m Compile "
    "\33[1;36m[PgUp/Dn]\33[0;37m Prev/Next \33[1;36m[Esc]\33[0;37m Quit\33[K";

// Insert or overwrite: kept from one use of the editor to the next.
bool g_insert_mode = true;

bool starts_with_tilde(std::string_view s) { return !s.empty() && s[0] == '~'; }

// A key from the console; -1 once the console is gone or the server stops.
int read_key() {
  for (;;) {
    int key = console_read_key(1000);
    if (key != kKeyTimeout) return key;
    if (console_lost() || wfc_stopping()) return -1;
  }
}

void set_status(StringEditing& e, std::string text) {
  if (text.size() > kStatusMax) text.resize(kStatusMax);
  e.status = std::move(text);
}

}  // namespace

int string_marker_number(std::string_view line) {
  if (line.size() < 2 || line[0] != '~' || line[1] < '0' || line[1] > '9') return 0;
  int n = 0;
  for (size_t i = 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    n = std::min(n * 10 + (line[i] - '0'), 1000000);
  }
  return n;
}

std::string string_marker_description(std::string_view line) {
  size_t i = 1;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return std::string(line.substr(std::min(i, line.size())));
}

void string_editing_reindex(StringEditing& e) {
  e.index.clear();
  for (size_t i = 0; i < e.lines.size(); ++i)
    if (string_marker_number(e.lines[i]) > 0) e.index.push_back(i);
}

void string_editing_set_text(StringEditing& e, std::string_view text) {
  e.lines.clear();
  e.lines.reserve(2048);
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t cut = end > start && text[end - 1] == '\r' && lf != std::string_view::npos ? end - 1 : end;
    e.lines.emplace_back(text.substr(start, cut - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  string_editing_reindex(e);
  e.current = e.line = e.column = e.top = 0;
  e.modified = false;
  e.status.clear();
}

std::string string_editing_text(const StringEditing& e) {
  std::string out;
  for (const std::string& l : e.lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

size_t string_body_first(const StringEditing& e) { return e.index[e.current] + 1; }

size_t string_body_end(const StringEditing& e) {
  return e.current + 1 < e.index.size() ? e.index[e.current + 1] : e.lines.size();
}

int string_editing_number(const StringEditing& e, size_t i) { return string_marker_number(e.lines[e.index[i]]); }

int string_editing_find(const StringEditing& e, int number) {
  for (size_t i = 0; i < e.index.size(); ++i)
    if (string_editing_number(e, i) == number) return static_cast<int>(i);
  return -1;
}

void string_editing_select(StringEditing& e, size_t i) {
  if (i >= e.index.size()) return;
  e.current = i;
  e.line = e.column = e.top = 0;
  if (string_body_first(e) == string_body_end(e)) {
    e.lines.insert(e.lines.begin() + static_cast<std::ptrdiff_t>(string_body_first(e)), std::string());
    string_editing_reindex(e);
  }
}

bool string_editing_key(StringEditing& e, int key, bool insert_mode) {
  const size_t first = string_body_first(e);
  const size_t count = string_body_end(e) - first;
  if (e.line >= count) e.line = count - 1;
  std::string& text = e.lines[first + e.line];
  e.column = std::min(e.column, text.size());

  auto refuse_tilde = [&e] { set_status(e, kRefusedTilde); };

  if ((key >= 32 && key <= 126) || (key >= 128 && key <= 255) || key == kCtrlC) {
    if (text.size() >= kStringLineMax) return true;
    if (key == '~' && e.column == 0) return true;
    const char ch = static_cast<char>(key);
    if (insert_mode || e.column >= text.size()) {
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(e.column), ch);
    } else {
      text[e.column] = ch;
    }
    ++e.column;
    e.modified = true;
    return true;
  }
  switch (key) {
    case kEnter: {
      std::string rest = text.substr(e.column);
      if (starts_with_tilde(rest)) {
        refuse_tilde();
        return true;
      }
      text.resize(e.column);
      e.lines.insert(e.lines.begin() + static_cast<std::ptrdiff_t>(first + e.line + 1), std::move(rest));
      string_editing_reindex(e);
      ++e.line;
      e.column = 0;
      e.modified = true;
      return true;
    }
    case kBackspace:
    case kDel:
      if (e.column > 0) {
        // Taking the first character must not leave a "~" in its place.
        if (e.column == 1 && text.size() > 1 && text[1] == '~') {
          refuse_tilde();
          return true;
        }
        text.erase(e.column - 1, 1);
        --e.column;
        e.modified = true;
      } else if (e.line > 0) {
        std::string& prev = e.lines[first + e.line - 1];
        if (prev.empty() && starts_with_tilde(text)) {
          refuse_tilde();
          return true;
        }
        e.column = prev.size();
        prev += text;
        e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(first + e.line));
        string_editing_reindex(e);
        --e.line;
        e.modified = true;
      }
      return true;
    case kKeyDelete:
      if (e.column < text.size()) {
        if (e.column == 0 && text.size() > 1 && text[1] == '~') {
          refuse_tilde();
          return true;
        }
        text.erase(e.column, 1);
        e.modified = true;
      } else if (e.line + 1 < count) {
        const std::string& next = e.lines[first + e.line + 1];
        if (text.empty() && starts_with_tilde(next)) {
          refuse_tilde();
          return true;
        }
        text += next;
        e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(first + e.line + 1));
        string_editing_reindex(e);
        e.modified = true;
      }
      return true;
    case kCtrlY:
      if (count == 1) {
        text.clear();
      } else {
        e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(first + e.line));
        string_editing_reindex(e);
        if (e.line >= count - 1) e.line = count - 2;
      }
      e.column = 0;
      e.modified = true;
      return true;
    case kKeyUp:
      if (e.line > 0) --e.line;
      return true;
    case kKeyDown:
      if (e.line + 1 < count) ++e.line;
      return true;
    case kKeyLeft:
      if (e.column > 0) {
        --e.column;
      } else if (e.line > 0) {
        --e.line;
        e.column = e.lines[first + e.line].size();
      }
      return true;
    case kKeyRight:
      if (e.column < text.size()) {
        ++e.column;
      } else if (e.line + 1 < count) {
        ++e.line;
        e.column = 0;
      }
      return true;
    case kKeyHome:
      e.column = 0;
      return true;
    case kKeyEnd:
      e.column = text.size();
      return true;
    default:
      return false;
  }
}

void string_editing_describe(StringEditing& e, std::string_view description) {
  e.lines[e.index[e.current]] = format("~%d %.*s", string_editing_number(e, e.current),
                                       static_cast<int>(description.size()), description.data());
  e.modified = true;
}

std::string string_backup_path(const std::string& path) {
  return (path.size() >= 2 ? path.substr(0, path.size() - 2) : std::string()) + ".BAK";
}

int string_editing_save(StringEditing& e) {
  const std::string backup = string_backup_path(e.path);
  if (!file_exists(backup)) {
    // A failed backup does not stop the save.
    if (std::optional<std::string> old = read_whole_file(e.path)) write_file_atomic(backup, *old);
  }
  const int mode = file_mode(e.path);
  if (write_file_atomic(e.path, string_editing_text(e), mode >= 0 ? static_cast<unsigned>(mode) : kPrivateFileMode) !=
      0) {
    return -1;
  }
  e.modified = false;
  return 0;
}

std::string default_strings_path() {
  const Config& conf = cfg();
  if (std::optional<std::string> found = find_file("DEFAULT.S", {conf.Text, conf.Main})) return *found;
  return join_path(conf.Text, "DEFAULT.S");
}

namespace {

// The screen of one use of the editor.
class Screen {
 public:
  explicit Screen(StringEditing& e) : e_(e) {}

  void measure() {
    int cols = 80, rows = 25;
    console_size(&cols, &rows);
    cols_ = cols;
    rows_ = rows;
    width_ = std::min(std::max(cols - 1, 1), kTextWidthMax);
    text_rows_ = std::max(rows - 4, 3);
  }
  int width() const { return width_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  void draw() {
    measure();
    const size_t first = string_body_first(e_);
    const size_t count = string_body_end(e_) - first;
    if (e_.line >= count) e_.line = count - 1;
    if (e_.line < e_.top) e_.top = e_.line;
    if (e_.line >= e_.top + static_cast<size_t>(text_rows_)) e_.top = e_.line - text_rows_ + 1;
    const size_t offset = e_.column < static_cast<size_t>(width_) ? 0 : e_.column - width_ + 1;

    std::string out = "\33[0m\33[?25l\33[1;1H";
    const int desc_width = width_ < 33 ? 10 : width_ - 32;
    const std::string desc = string_marker_description(e_.lines[e_.index[e_.current]]);
    out += format("\33[0;1;36m%s String Editor \33[0;1;32m (#%d) \33[0;32m%.*s\33[0m\33[K", "TARQ",
                  string_editing_number(e_, e_.current), desc_width, desc.c_str());
    out += "\033[2;1H\033[0;34m" + std::string(static_cast<size_t>(width_), '\xC4');
    console_write(out);
    for (int r = 0; r < text_rows_; ++r) {
      console_write(format("\033[%d;1H\033[0;37m", r + 3));
      const size_t n = e_.top + static_cast<size_t>(r);
      if (n < count) {
        const std::string& l = e_.lines[first + n];
        if (offset < l.size()) console_write_raw(std::string_view(l).substr(offset, static_cast<size_t>(width_)));
      } else if (n == count) {
        console_write("\033[1;30m-- end of string --");
      }
      console_write("\033[0m\033[K");
    }
    console_write(format("\33[%d;1H\33[0;34m%s", rows_ - 1, kKeyBar));

    std::string right = format("%02d:%03d  %d strings %s%s ", static_cast<int>(e_.line + 1),
                               static_cast<int>(e_.column + 1), static_cast<int>(e_.index.size()),
                               g_insert_mode ? "*Ins*" : "*Ovr*", e_.modified ? " *" : "  ");
    std::string left = e_.status.empty() ? " File: " + e_.path : " " + e_.status;
    if (left.size() > kFileLeftMax) left.resize(kFileLeftMax);
    int pad = width_ - static_cast<int>(left.size()) - static_cast<int>(right.size());
    if (pad < 1) {
      const int cut = static_cast<int>(left.size()) + pad - 1;
      left.resize(static_cast<size_t>(std::max(cut, 0)));
      pad = 1;
    }
    console_write(format("\033[%d;1H\033[0;30;46m%s%*s%s\033[0m", rows_, left.c_str(), pad, "", right.c_str()));
    console_write(format("\33[%d;%dH\33[?25h", static_cast<int>(e_.line - e_.top + 3),
                         static_cast<int>(e_.column - offset + 1)));
    e_.status.clear();
  }

  // A one-line input on the last row; nullopt on Esc (or a lost console).
  std::optional<std::string> ask(const char* prompt, size_t most, bool digits_only, std::string text = {}) {
    for (;;) {
      console_write(format("\33[%d;1H\33[0;1;37;44m %s%s%s\33[K\33[0m", rows_, prompt, *prompt ? " " : "",
                           text.c_str()));
      int key = read_key();
      if (key < 0 || key == kEsc) return std::nullopt;
      if (key == kEnter) return text;
      if (key == kBackspace || key == kDel) {
        if (!text.empty()) text.pop_back();
      } else if (digits_only ? (key >= '0' && key <= '9') : (key >= 32 && key <= 255 && key != 127)) {
        if (text.size() < most) text.push_back(static_cast<char>(key));
      }
    }
  }

 private:
  StringEditing& e_;
  int cols_ = 80, rows_ = 25, width_ = 79, text_rows_ = 21;
};

// The list of strings (F4). False when the console was lost.
bool string_list(StringEditing& e) {
  size_t highlighted = e.current;
  size_t first_shown = 0;
  for (;;) {
    int cols = 80, rows = 25;
    console_size(&cols, &rows);
    console_write(
        "\33[0m\33[?25l\33[1;1H\33[0;1;36m String list \33[0;37m(arrows, PgUp/PgDn, Enter = edit, Esc = back, or "
        "type a number)\33[K");
    const size_t lines = static_cast<size_t>(std::max(rows - 3, 1));
    if (highlighted < first_shown) first_shown = highlighted;
    if (highlighted >= first_shown + lines) first_shown = highlighted - lines + 1;
    if (rows >= 4) {
      const int w = std::max(cols - 9, 1);
      for (size_t r = 0; r < lines; ++r) {
        std::string row = format("\033[%d;1H", static_cast<int>(r + 2));
        const size_t i = first_shown + r;
        if (i < e.index.size()) {
          const std::string desc = string_marker_description(e.lines[e.index[i]]);
          row += format("%s %4d  %-*.*s\33[0m", i == highlighted ? "\033[0;30;46m" : "\033[0;37m",
                        string_editing_number(e, i), w, w, desc.c_str());
        }
        console_write(row + "\033[K");
      }
      console_write(format("\33[%d;1H\33[K", rows));
    }
    const size_t last = e.index.size() - 1;
    int key = read_key();
    if (key < 0) return false;
    switch (key) {
      case kEsc:
        return true;
      case kEnter:
        string_editing_select(e, highlighted);
        return true;
      case kKeyUp:
        if (highlighted > 0) --highlighted;
        break;
      case kKeyDown:
        if (highlighted < last) ++highlighted;
        break;
      case kKeyHome:
        highlighted = 0;
        break;
      case kKeyEnd:
        highlighted = last;
        break;
      case kKeyPageUp:
        highlighted = highlighted > lines ? highlighted - lines : 0;
        break;
      case kKeyPageDown:
        highlighted = std::min(highlighted + lines, last);
        break;
      default:
        if (key >= '0' && key <= '9') {
          std::string number(1, static_cast<char>(key));
          for (;;) {
            console_write(format("\33[%d;1H\33[0;1;37;44m Go to string: %s\33[K\33[0m", rows, number.c_str()));
            int k = read_key();
            if (k < 0) return false;
            if (k == kEsc) break;
            if (k == kEnter) {
              int found = number.empty() ? -1 : string_editing_find(e, atoi(number.c_str()));
              if (found >= 0) highlighted = static_cast<size_t>(found);
              break;
            }
            if ((k == kBackspace || k == kDel) && !number.empty()) number.pop_back();
            if (k >= '0' && k <= '9' && number.size() < kGotoMax) number.push_back(static_cast<char>(k));
          }
        }
        break;
    }
  }
}

int reload_with(const std::function<int()>& reload) { return reload ? reload() : 0; }

}  // namespace

void string_editor(const std::function<int()>& reload) {
  StringEditing e;
  e.path = default_strings_path();
  std::optional<std::string> text = read_whole_file(e.path);
  if (text) string_editing_set_text(e, *text);
  if (!text || e.index.empty()) {
    console_write("\033[0m\033[2J\033[1;1HDEFAULT.S could not be read (or has no ~N strings).\r\nPress any key...");
    read_key();
    return;
  }
  string_editing_select(e, 0);
  Screen screen(e);
  console_write("\033[0m\033[2J");
  for (;;) {
    if (console_take_resize()) console_write("\033[0m\033[2J");
    screen.draw();
    int key = read_key();
    if (key < 0) {
      if (e.modified) log_line(0, "The console was lost in the string editor; its unsaved changes were dropped");
      return;
    }
    if (string_editing_key(e, key, g_insert_mode)) continue;
    switch (key) {
      case kCtrlD:
        if (auto d = screen.ask("Description:", kDescriptionMax, false); d && !d->empty()) {
          string_editing_describe(e, *d);
        }
        break;
      case kKeyInsert:
        g_insert_mode = !g_insert_mode;
        break;
      case kKeyPageUp:
        if (e.current > 0) string_editing_select(e, e.current - 1);
        break;
      case kKeyPageDown:
        if (e.current + 1 < e.index.size()) string_editing_select(e, e.current + 1);
        break;
      case kKeyF1:
        console_write(kHelpText);
        if (read_key() < 0) return;
        console_write("\033[0m\033[2J");
        break;
      case kKeyF1 + 1:
        set_status(e, string_editing_save(e) == 0 ? std::string("Saved.")
                                                  : format("Could not write %s!", e.path.c_str()));
        break;
      case kKeyF1 + 2:
        if (auto n = screen.ask("Go to string number:", kGotoMax, false); n && !n->empty()) {
          int found = string_editing_find(e, atoi(n->c_str()));
          if (found >= 0) {
            string_editing_select(e, static_cast<size_t>(found));
          } else {
            set_status(e, format("There is no string %s.", n->c_str()));
          }
        }
        break;
      case kKeyF1 + 3:
        if (!string_list(e)) return;
        console_write("\033[0m\033[2J");
        break;
      case kKeyF1 + 4:
        console_write("\33[0m\33[2J\33[1;1HType EXIT to return to the string editor.\r\n");
        run_console_shell(cfg().Text);
        console_write("\033[0m\033[2J");
        break;
      case kKeyF1 + 8:
        if (string_editing_save(e) != 0) {
          set_status(e, format("Could not write %s!", e.path.c_str()));
        } else {
          set_status(e, format("Saved; %d string set(s) loaded into %s.", reload_with(reload), "TARQ"));
        }
        break;
      case kEsc: {
        if (e.modified) {
          console_write(format("\33[%d;1H\33[0;1;37;44m Save changes to DEFAULT.S and load them into the BBS? "
                               "(Y/N, Esc = keep editing) \33[K\33[0m",
                               screen.rows()));
          int answer = read_key();
          if (answer < 0) return;
          if (answer == 'y' || answer == 'Y') {
            if (string_editing_save(e) == 0) reload_with(reload);
          } else if (answer != 'n' && answer != 'N') {
            break;
          }
        }
        console_write("\033[0m\033[2J\033[1;1H");
        return;
      }
      default:
        break;
    }
  }
}

}  // namespace tarq
