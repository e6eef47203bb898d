// What a script shows and asks: print, the key and line readers, display
// files, colours, the cursor and page breaks.

#include <string>

#include "core/config/config.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "scripts/board_paths.h"
#include "scripts/statements.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {


// Prints the evaluated arguments from `first` on (`last` excluded).
void prompts(ScriptRun& run, const ArgumentList& a, size_t first, size_t last) {
  for (size_t i = first; i < last && i < a.size(); ++i) {
    std::string v = run.eval(a[i]);
    if (!v.empty()) put_text(run.c, v);
  }
}

int print(ScriptRun& run, std::string_view argument) {
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, true);
  for (const std::string& item : a.pieces) {
    if (item.empty()) continue;
    std::string v = run.eval(item);
    if (!v.empty()) put_text(run.c, v);
  }
  if (!a.ended_with_semicolon) put_text(run.c, "\n");
  return 0;
}

int cls_statement(ScriptRun& run, std::string_view) {
  cls(run.c);
  return 0;
}

int input(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  prompts(run, a, 0, a.size() - 1);
  std::string text;
  input_line_empty(run.c, text, 79, 0);
  run.assign(a[a.size() - 1], text);
  return 0;
}

int rh(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  std::string v;
  if (peek_key(run.c) >= 0 || !run.c.input.stuffed.empty()) {
    int key = get_key(run.c, 0);
    if (key >= 1 && key <= 255) v.push_back(static_cast<char>(key));
  }
  run.assign(a[0], v);
  return 0;
}

int rc(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  prompts(run, a, 1, a.size());
  int key;
  do key = get_key(run.c);
  while (key > 255);
  run.assign(a[0], key > 0 ? std::string(1, static_cast<char>(key)) : std::string());
  return 0;
}

int yes_no(ScriptRun& run, std::string_view argument, bool enter_means_yes) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  prompts(run, a, 1, a.size());
  bool yes = enter_means_yes;
  for (;;) {
    int key = get_key(run.c);
    if (key < 0) break;  // the session is ending: the default answer
    char k = upper_char(static_cast<char>(key & 0xFF));
    if (key > 255) continue;
    if (k == 'Y' || k == 'N') {
      yes = k == 'Y';
      break;
    }
    if (k == '\r') break;
  }
  put_text(run.c, yes ? "Yes\n" : "No\n");
  run.assign(a[0], yes ? "Y" : "N");
  return 0;
}
int getyn(ScriptRun& run, std::string_view argument) { return yes_no(run, argument, true); }
int getny(ScriptRun& run, std::string_view argument) { return yes_no(run, argument, false); }

int read_line(ScriptRun& run, std::string_view argument, int maximum, int flags) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  prompts(run, a, 1, a.size());
  std::string text;
  input_line_empty(run.c, text, maximum, flags);
  run.assign(a[0], text);
  return 0;
}
int rw(ScriptRun& run, std::string_view a) { return read_line(run, a, 79, kInputWordWrap); }
int rs(ScriptRun& run, std::string_view a) { return read_line(run, a, 79, 0); }
int rf(ScriptRun& run, std::string_view a) { return read_line(run, a, 12, kInputFileName); }
int ri(ScriptRun& run, std::string_view a) { return read_line(run, a, 12, kInputWildcards); }
int rn(ScriptRun& run, std::string_view a) { return read_line(run, a, 9, kInputDigits); }
int rx(ScriptRun& run, std::string_view a) { return read_line(run, a, 8, kInputHidden); }

int read_choice(ScriptRun& run, std::string_view argument, bool with_number) {
  ArgumentList a = statement_arguments(argument);
  size_t first_prompt = with_number ? 3 : 2;
  if (a.size() < first_prompt) return 0;
  std::string keys = to_upper(run.eval(a[1]));
  int maximum = with_number ? static_cast<int>(std::clamp<int64_t>(to_int64(run.number(a[2])), 0, 1000000000)) : 0;
  prompts(run, a, first_prompt, a.size());
  std::string out;
  get_number_or_key(run.c, keys, maximum, out, static_cast<int>(kScriptValueMax + 1));
  run.assign(a[0], out);
  return 0;
}
int rr(ScriptRun& run, std::string_view a) { return read_choice(run, a, false); }
int rl(ScriptRun& run, std::string_view a) { return read_choice(run, a, true); }

// A display-file name stays among the board's folders.
bool plain_name(std::string_view name) {
  return !name.empty() && name.find("..") == std::string_view::npos && name[0] != '/';
}

int ef(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  std::string name = run.eval(a[0]);
  if (plain_name(name) && show_text_file(run.c, name)) return 0;
  if (std::optional<std::string> path = board_path(name)) {
    display_file(run.c, *path);
  } else {
    run.error("file '%.80s' is outside the board", name.c_str());
  }
  return 0;
}

int menu(ScriptRun& run, std::string_view argument) {
  std::string name = run.name(argument);
  if (!plain_name(name)) return 0;
  show_menu_file(run.c, name);
  return 0;
}

int ansic(ScriptRun& run, std::string_view argument) {
  if (run.c.terminal.ansi) set_heart_color(run.c, static_cast<int>(to_int64(run.number(argument))));
  return 0;
}

int loc(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (!run.c.terminal.ansi || a.size() < 2) return 0;
  int row = static_cast<int>(std::clamp<int64_t>(to_int64(run.number(a[0])), 1, 999));
  int column = static_cast<int>(std::clamp<int64_t>(to_int64(run.number(a[1])), 1, 999));
  put_bytes(run.c, format("\33[%d;%dH", row, column));
  return 0;
}

int suspendpagebreak(ScriptRun& run, std::string_view) {
  run.c.output.pause_suppressed = 1;
  return 0;
}
int resumepagebreak(ScriptRun& run, std::string_view) {
  run.c.output.pause_suppressed = 0;
  return 0;
}
int newpage(ScriptRun& run, std::string_view) {
  run.c.output.line_count = 0;
  return 0;
}

int pause(ScriptRun& run, std::string_view argument) {
  if (trim(argument).empty()) {
    press_any_key(run.c);
    return 0;
  }
  put_text(run.c, run.eval(argument));
  get_key(run.c);
  put_text(run.c, "\n");
  return 0;
}

constexpr StatementRow kScreenStatements[] = {
    {"PRINT", print},     {"CLS", cls_statement}, {"INPUT", input},   {"LINEINPUT", input},
    {"RH", rh},           {"RC", rc},             {"GETYN", getyn},   {"GETNY", getny},
    {"RW", rw},           {"RS", rs},             {"RF", rf},         {"RI", ri},
    {"RN", rn},           {"RX", rx},             {"RR", rr},         {"RL", rl},
    {"EF", ef},           {"MENU", menu},         {"ANSIC", ansic},   {"LOC", loc},
    {"SUSPENDPAGEBREAK", suspendpagebreak},       {"RESUMEPAGEBREAK", resumepagebreak},
    {"NEWPAGE", newpage}, {"PAUSE", pause},
};

}  // namespace

std::span<const StatementRow> screen_statements() { return kScreenStatements; }

}  // namespace tarq
