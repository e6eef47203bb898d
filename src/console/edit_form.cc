#include "console/edit_form.h"

#include <algorithm>
#include <cstdio>

#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr size_t kMaxFormFields = 35;
// Rows a form uses besides its fields: the title, a blank line, a blank line
// and the prompt, and the line a field's own prompt goes on.
constexpr int kFormRowsAround = 5;

int& int_of(const FormField& f) { return *std::get<int*>(f.ref); }

std::vector<std::string_view> split_options(std::string_view options) {
  std::vector<std::string_view> out;
  while (true) {
    size_t bar = options.find('|');
    out.push_back(options.substr(0, bar));
    if (bar == std::string_view::npos) break;
    options.remove_prefix(bar + 1);
  }
  return out;
}

std::string real_text(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A secret is typed hidden into an empty line. Enter alone keeps it, unless
// the sysop then asks to clear it: the only way to set "none".
bool edit_secret(Context& c, FormField& f) {
  std::string typed;
  input_line_empty(c, typed, static_cast<int>(std::min<size_t>(f.size, 79)) - 1,
                   kInputHidden | kInputNoBar);
  std::string& value = *std::get<std::string*>(f.ref);
  if (typed.empty()) {
    if (value.empty()) return false;
    put_text(c, "Clear it");
    if (!ask_yes_no(c, 0)) return false;
    value.clear();
    return true;
  }
  field_apply(FieldKind::Text, f.size, f.flags, nullptr, 0, 0, f.ref, typed);
  return true;
}

}  // namespace

void show_screen_title(Context& c, std::string_view title) {
  set_heart_color(c, 4);
  if (c.terminal.width >= 80) {
    put_textf(c, " %-50.50s %25s \n", std::string(title).c_str(), "Tarquell Config");
  } else {
    // A narrow window: the title alone, so the line does not wrap.
    put_textf(c, " %s\n", cut(title, static_cast<size_t>(std::max(c.terminal.width - 1, 2))).c_str());
  }
  set_heart_color(c, 0);
}

int screen_columns(const Context& c) { return std::clamp(c.terminal.width, 20, 80); }

int form_label_width(const std::vector<FormField>& fields) {
  size_t longest = 0;
  for (const FormField& f : fields) longest = std::max(longest, f.label.size());
  return std::clamp(static_cast<int>(longest) + 1, 28, 48);
}

std::string form_value_text(const FormField& f) {
  switch (f.type) {
    case FormType::Text:
    case FormType::Path: {
      const std::string& s = *std::get<std::string*>(f.ref);
      if (f.flags & kFieldSecret) return s.empty() ? "(none)" : "(set)";
      return s;
    }
    case FormType::Int:
    case FormType::Byte:
      return std::to_string(int_of(f));
    case FormType::YesNo:
      return int_of(f) ? "Yes" : "No";
    case FormType::Char: {
      char ch = *std::get<char*>(f.ref);
      return std::string(1, ch == 0 ? ' ' : ch);
    }
    case FormType::Real:
      return real_text(*std::get<double*>(f.ref));
    case FormType::Choice: {
      std::vector<std::string_view> options = split_options(f.options);
      int v = int_of(f);
      if (v < 0 || v >= static_cast<int>(options.size())) return "?";
      return std::string(options[static_cast<size_t>(v)]);
    }
  }
  return {};
}

bool edit_form_field(Context& c, FormField& f) {
  switch (f.type) {
    case FormType::Text:
    case FormType::Path: {
      if (f.flags & kFieldSecret) return edit_secret(c, f);
      std::string text = *std::get<std::string*>(f.ref);
      input_line(c, text, static_cast<int>(std::min<size_t>(f.size, 79)) - 1, kInputNoBar);
      if (f.type == FormType::Path && text.empty()) {
        std::get<std::string*>(f.ref)->clear();  // the loader would keep the old value
      } else {
        field_apply(f.type == FormType::Path ? FieldKind::Path : FieldKind::Text, f.size, f.flags,
                    nullptr, 0, 0, f.ref, text);
      }
      return true;
    }
    case FormType::Int:
    case FormType::Byte: {
      put_textf(c, "[%d] ", int_of(f));
      std::string text;
      input_line_empty(c, text, 10, kInputNoBar);
      if (text.empty()) return false;
      int v = parse_int(text);
      if (f.type == FormType::Byte) v = std::clamp(v, 0, 255);
      if (f.min < f.max) v = std::clamp(v, f.min, f.max);
      int_of(f) = v;
      return true;
    }
    case FormType::Real: {
      put_textf(c, "[%s] ", real_text(*std::get<double*>(f.ref)).c_str());
      std::string text;
      input_line_empty(c, text, 12, kInputNoBar);
      if (text.empty()) return false;
      field_apply(FieldKind::Real, 0, 0, nullptr, 0, 0, f.ref, text);
      return true;
    }
    case FormType::YesNo:
      int_of(f) = int_of(f) ? 0 : 1;
      return true;
    case FormType::Char: {
      char& ch = *std::get<char*>(f.ref);
      std::string text = ch > ' ' ? std::string(1, upper_char(ch)) : std::string();
      input_line(c, text, 1, kInputUpper | kInputNoBar);
      ch = text.empty() ? 0 : upper_char(text[0]);
      return true;
    }
    case FormType::Choice: {
      int count = static_cast<int>(split_options(f.options).size());
      int& v = int_of(f);
      v = (v < 0 || v + 1 >= count) ? 0 : v + 1;
      return true;
    }
  }
  return false;
}

int form_page_size(int window_rows) { return std::max(window_rows - kFormRowsAround, 4); }

int edit_form(Context& c, std::string_view title, std::vector<FormField>& fields) {
  const size_t shown = std::min(fields.size(), kMaxFormFields);
  int edits = 0;
  size_t page = 0;
  for (;;) {
    // A form taller than the window shows a page of it, so the title stays.
    const size_t per_page = static_cast<size_t>(form_page_size(c.terminal.height));
    const size_t pages = std::max<size_t>((shown + per_page - 1) / per_page, 1);
    if (page >= pages) page = pages - 1;
    cls(c);
    show_screen_title(c, title);
    newline(c);
    const int width = form_label_width(fields);
    // Values stop short of the window's edge, so a narrow window does not wrap.
    const size_t value_room = static_cast<size_t>(std::max(std::min(74, screen_columns(c) - 6) - width, 1));
    for (size_t i = page * per_page; i < shown && i < (page + 1) * per_page; ++i) {
      set_heart_color(c, 2);
      put_textf(c, " %c) ", kFormKeys[i]);
      set_heart_color(c, 1);
      put_textf(c, "%-*.*s", width, width - 1, fields[i].label.c_str());
      set_heart_color(c, 0);
      put_text(c, cut(form_value_text(fields[i]), value_room + 1));
      newline(c);
    }
    set_heart_color(c, 3);
    if (pages > 1) {
      put_textf(c, "\nPage %zu/%zu, +/- page.  Select a field to change, Q to return: ", page + 1, pages);
    } else {
      put_text(c, "\nSelect a field to change, Q to return: ");
    }
    c.output.line_count = 0;
    int key = get_screen_key(c);
    if (key == kWindowResized) continue;  // the form is drawn again for the new size
    if (key < 0 || key == 'Q' || key == 'q' || key == kEsc || key == '\r') {
      newline(c);
      return edits;
    }
    if (key == '+' || key == kKeyPageDown || key == kKeyDown) {
      if (page + 1 < pages) ++page;
      continue;
    }
    if (key == '-' || key == kKeyPageUp || key == kKeyUp) {
      if (page > 0) --page;
      continue;
    }
    if (key > 255) continue;
    size_t at = kFormKeys.find(upper_char(static_cast<char>(key)));
    if (at == std::string_view::npos || at >= shown) continue;
    page = at / per_page;  // a field of another page is edited where it is shown
    FormField& f = fields[at];
    set_heart_color(c, 2);
    put_textf(c, "\n%s: ", f.label.c_str());
    set_heart_color(c, 0);
    if (edit_form_field(c, f)) ++edits;
  }
}

}  // namespace tarq
