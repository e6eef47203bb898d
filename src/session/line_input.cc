#include "session/line_input.h"

#include <algorithm>
#include <string>

#include "core/config/config.h"
#include "core/util/control_keys.h"
#include "session/input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/time_limits.h"

namespace tarq {

namespace {

// What each character-filtering flag refuses and whether it upper-cases.
// A file name also takes one "." at most.
struct CharRule {
  int flag;
  std::string_view refused;
  bool upper;
  bool one_dot;
};
constexpr CharRule kCharRules[] = {
    {kInputUpper, "", true, false},
    {kInputFileName, "<>|\"/\\: *?", true, true},
    {kInputWildcards, "<>|\"/\\: ", true, true},
};

char upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool is_edit_key(int key) { return key == kBackspace || key == kDel || key == kKeyLeft; }

// The character as the flags let it in, or 0 when refused.
char filter_char(int key, const std::string& text, int flags) {
  char ch = static_cast<char>(key);
  if ((flags & kInputDigits) && !(ch >= '0' && ch <= '9') && !(ch == '-' && text.empty())) return 0;
  for (const CharRule& r : kCharRules) {
    if (!(flags & r.flag)) continue;
    if (r.refused.find(ch) != std::string_view::npos) return 0;
    if (r.one_dot && ch == '.' && text.find('.') != std::string::npos) return 0;
    if (r.upper) ch = upper(ch);
  }
  if ((flags & kInputCapitalise) && (text.empty() || text.back() == ' ')) ch = upper(ch);
  return ch;
}

void set_input_color(Context& c) {
  if (c.logged_on) set_heart_color(c, c.user.colors[kColorInput]);
}

void echo(Context& c, std::string_view s) { put_text(c, s); }

void rub_out(Context& c, size_t count) {
  for (size_t i = 0; i < count; ++i) echo(c, "\b \b");
}

// Ends an input field: attributes reset with ANSI, then CR LF.
void end_field(Context& c) {
  if (c.terminal.ansi) {
    put_bytes(c, "\33[0m");
    c.output.current_color = -1;
  }
  put_bytes(c, "\r\n");
  c.output.column = 0;
}

void show_field(Context& c, const std::string& text, int maximum, int flags) {
  const std::string shown = (flags & kInputHidden) ? std::string(text.size(), 'X') : text;
  if (!c.terminal.ansi) {
    echo(c, shown);
    return;
  }
  if (cfg().InverseBar && !(flags & kInputNoBar) && maximum <= 80) {
    set_input_color(c);
    put_bytes(c, "\33[7m");
    echo(c, shown);
    int blanks = std::min(maximum - static_cast<int>(text.size()), 79 - c.output.column);
    if (blanks < 0) blanks = 0;
    echo(c, std::string(static_cast<size_t>(blanks), ' '));
    echo(c, std::string(static_cast<size_t>(blanks), '\b'));
    put_bytes(c, "\33[0m");
    c.output.current_color = -1;
    set_input_color(c);
    return;
  }
  set_input_color(c);
  echo(c, shown);
}

}  // namespace

int input_line(Context& c, std::string& text, int maximum, int flags) {
  if (maximum < 0) maximum = 0;
  if (text.size() > static_cast<size_t>(maximum)) text.resize(static_cast<size_t>(maximum));
  c.output.line_count = 0;
  c.output.nonstop = 0;
  c.output.aborted = 0;
  show_field(c, text, maximum, flags);
  for (;;) {
    c.output.line_count = 0;
    const int key = get_key(c, -1);
    if (key == '\r' || key < 0) break;
    if (is_edit_key(key)) {
      if (!text.empty()) {
        text.pop_back();
        rub_out(c, 1);
      }
      continue;
    }
    if (key == kCtrlU || key == kCtrlX) {
      rub_out(c, text.size());
      text.clear();
      continue;
    }
    if (key == kCtrlT) {
      if (c.logged_on) show_time_left(c);
      continue;
    }
    if (key < 32 || key > 254) continue;
    const char ch = filter_char(key, text, flags);
    if (ch == 0) continue;
    if (text.size() < static_cast<size_t>(maximum)) {
      text += ch;
      echo(c, (flags & kInputHidden) ? std::string_view("X") : std::string_view(&ch, 1));
      continue;
    }
    if (!(flags & kInputWordWrap)) continue;
    // Full with word wrap: the unfinished word moves to the next line.
    std::string carried;
    const size_t blank = text.rfind(' ');
    if (blank != std::string::npos && blank > 0) {
      carried = text.substr(blank + 1);
      rub_out(c, carried.size());
      text.resize(blank);
    }
    carried += ch;
    stuff_input(c, carried);
    break;
  }
  end_field(c);
  return static_cast<int>(text.size());
}

int input_line_empty(Context& c, std::string& text, int maximum, int flags) {
  text.clear();
  return input_line(c, text, maximum, flags);
}

int ask_yes_no(Context& c, int default_answer) {
  if (default_answer != 0)
    show_string(c, 86, " (Y/n)? <");
  else
    show_string(c, 87, " (y/N)? <");
  int answer = -1;
  while (answer < 0) {
    c.output.line_count = 0;
    const int key = get_key(c, -1);
    if (key == 'Y' || key == 'y') {
      answer = 1;
    } else if (key == 'N' || key == 'n') {
      answer = 0;
    } else if (key == '\r' && default_answer != -1) {
      answer = default_answer ? 1 : 0;
    } else if (key < 0) {
      answer = default_answer == 1 ? 1 : 0;  // the session is ending
    }
  }
  if (!c.output.aborted) {
    std::string word = answer ? string_text(c, 88, "Yes") : string_text(c, 89, "No");
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == '<'))
      word.pop_back();
    put_text(c, word);
    newline(c);
  }
  return answer;
}

namespace {

int hotkey(Context& c, std::string_view allowed, bool on_resize) {
  int result = 0;
  for (;;) {
    c.output.line_count = 0;
    int key = on_resize ? get_screen_key(c) : get_key(c, -1);
    if (key == kWindowResized) return key;
    if (key < 0) break;
    if (key == 0 || key > 255) continue;
    if (key == kCtrlT && c.logged_on) {
      show_time_left(c);
      continue;
    }
    key = static_cast<uint8_t>(upper(static_cast<char>(key)));
    if (allowed.find(static_cast<char>(key)) == std::string_view::npos) continue;
    result = key;
    if (key != '\r') {
      const char ch = static_cast<char>(key);
      echo(c, std::string_view(&ch, 1));
    }
    break;
  }
  newline(c);
  return result;
}

}  // namespace

int get_hotkey(Context& c, std::string_view allowed) { return hotkey(c, allowed, false); }

int get_screen_hotkey(Context& c, std::string_view allowed) { return hotkey(c, allowed, true); }

int get_number_or_key(Context& c, std::string_view allowed, int maximum, std::string& out, int size) {
  out.clear();
  const size_t room = size > 1 ? static_cast<size_t>(size - 1) : 0;
  if (c.terminal.ansi) set_input_color(c);
  long long number = 0;
  for (;;) {
    c.output.line_count = 0;
    const int key = get_key(c, -1);
    if (key < 0) break;
    if (key == kCtrlT) {
      if (c.logged_on) show_time_left(c);
      continue;
    }
    if (key == kBackspace || key == kDel) {
      if (!out.empty()) {
        out.pop_back();
        number /= 10;
        rub_out(c, 1);
      }
      continue;
    }
    if (key == '\r') {
      if (!out.empty()) break;
      if (allowed.find('\r') != std::string_view::npos) break;
      continue;
    }
    if (maximum > 0 && key >= '0' && key <= '9') {
      const int digit = key - '0';
      const bool is_number = out.empty() || number > 0;
      if (is_number && !(out.empty() && digit == 0) && number * 10 + digit <= maximum &&
          out.size() < room) {
        out += static_cast<char>(key);
        number = number * 10 + digit;
        echo(c, out.substr(out.size() - 1));
        // Done once no further digit could keep the number within maximum.
        if (number * 10 > maximum || out.size() >= room) break;
        continue;
      }
    }
    if (out.empty() && key > 0 && key < 256) {
      const char ch = upper(static_cast<char>(key));
      if (ch != '\r' && allowed.find(ch) != std::string_view::npos && room > 0) {
        out += ch;
        echo(c, out);
        break;
      }
    }
  }
  end_field(c);
  return static_cast<int>(out.size());
}

}  // namespace tarq
