#include "menus/menu_engine.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "bases/base_selection.h"
#include "bases/topics.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "menus/command_table.h"
#include "menus/menu_scripts.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/time_limits.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

constexpr size_t kNumberEntryMax = 63;
constexpr size_t kMenuLineMax = 64;

bool is_expert(const Context& c) { return (c.user.flags & kUserFlagExpert) != 0; }
bool has_topics(Context& c) { return !menu_state(c).fb.topics.empty(); }

// What the menu loop does next.
enum class Next { kCycle, kPrompt, kLoad, kLeave };

struct Step {
  Next next = Next::kCycle;
  bool display = true;
  std::string name;  // for kLoad
};

void draw_menu(Context& c) {
  MenuState& m = menu_state(c);
  if (!m.fb.display_file.empty() && show_menu_file(c, m.fb.display_file)) return;
  set_heart_color(c, c.user.colors[kColorBase]);
  for (const MenuEntry& e : m.fb.entries) {
    if (e.security > c.user.security_level) continue;
    std::string_view text = e.command;
    if (!text.empty() && text[0] == '^') text.remove_prefix(1);
    put_textf(c, "  (%s) %.*s\n", e.key.c_str(), static_cast<int>(text.size()), text.data());
  }
}

// Step D; the lines the menu took are kept for let_output_be_read.
void display_menu(Context& c) {
  newline(c);
  const int before = c.output.line_count;
  draw_menu(c);
  const int rows = c.output.line_count - before;
  menu_state(c).menu_rows = rows > 0 ? rows : 0;  // a page pause inside: unknown
}

// Lines below the menu up to the prompt: the blank line before the menu, the
// blank line before the prompt, the topic lines, the prompt itself.
int prompt_rows(Context& c) { return 3 + (has_topics(c) ? 2 : 0); }

// A command's output that the menu drawn next would push off the caller's
// screen is read first: one pause, only when the output and the menu do not
// fit together on a page. Callers without page pauses are not stopped.
void let_output_be_read(Context& c) {
  const int page = c.user.page_length;
  const int rows = menu_state(c).menu_rows;
  const int output = c.output.line_count;  // lines since the last key was asked
  if (page <= 0 || rows <= 0 || output <= 0 || c.output.aborted) return;
  if (output + rows + prompt_rows(c) <= page) return;
  press_any_key(c);
}

void show_prompt(Context& c) {
  MenuState& m = menu_state(c);
  const Config& conf = cfg();
  c.output.line_count = 0;
  show_messages(c);
  set_activity(c, "%s Menu", m.current_fb.c_str());
  newline(c);
  if (has_topics(c) && c.place.current_group && find_topic(c.place.current_group, conf)) {
    std::vector<int> list = readable_bases(c.place.current_group, access_facts(c.user), conf);
    std::string pos = std::to_string(position_in(list, c.place.current_base) + 1);
    show_string(c, 25, "%pTopic: %b%topic");
    show_string(c, 26, "%p[%b%s%p] %b%subtopic", {pos});
  }
  show_string(c, 27, "%b(%fb) %pTime left = %tl: <");
  if (c.terminal.ansi) set_heart_color(c, c.user.colors[kColorInput]);
}

// A line typed at the prompt that began with `first`. Empty when the caller
// erased it.
std::string read_command_line(Context& c, char first) {
  std::string text(1, first);
  input_line(c, text, static_cast<int>(kMenuLineMax), kInputUpper | kInputNoBar);
  return std::string(trim(text));
}

// Digits typed as a base number. Empty when the caller erased them all.
std::string read_number(Context& c, char first) {
  std::string digits(1, first);
  put_bytes(c, std::string_view(&first, 1));
  for (;;) {
    int key = get_key(c);
    if (key < 0) return {};
    if (key == '\r') {
      put_text(c, "\0030\n");
      return digits;
    }
    if (key == kBackspace || key == kDel) {
      digits.pop_back();
      put_bytes(c, "\b \b");
      if (digits.empty()) return {};
      continue;
    }
    if (is_ascii_digit(key) && digits.size() < kNumberEntryMax) {
      char ch = static_cast<char>(key);
      digits += ch;
      put_bytes(c, std::string_view(&ch, 1));
    }
  }
}

// Step K: the command text, or nullopt to go back to the prompt without
// display. A dropped line ends the session by HangUp inside the key wait.
std::optional<std::string> read_command(Context& c) {
  MenuState& m = menu_state(c);
  for (;;) {
    int key = get_prompt_key(c);
    if (key == kMessageWaiting) {
      // A notice or page while the caller sits at the prompt: shown now, on
      // its own line, then the prompt again.
      newline(c);
      show_messages(c);
      return std::nullopt;
    }
    if (key < 0) continue;
    if (key == kCtrlT) {
      show_time_left(c);
      return std::nullopt;
    }
    if (key < 32 || key > 255) continue;
    char ch = upper_char(static_cast<char>(key));
    bool topics = !m.fb.topics.empty();
    std::string text;
    if (ch == '/') {
      text = read_command_line(c, ch);
    } else {
      bool longer_key = std::any_of(m.fb.entries.begin(), m.fb.entries.end(), [&](const MenuEntry& e) {
        return e.key.size() > 1 && e.key[0] == ch;
      });
      if (is_ascii_digit(ch) && topics) {
        text = read_number(c, ch);
      } else if (longer_key) {
        text = read_command_line(c, ch);
      } else {
        put_bytes(c, std::string_view(&ch, 1));
        put_text(c, "\0030\n");
        return std::string(1, ch);
      }
    }
    if (text.empty()) return std::nullopt;
    return text;
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return is_ascii_digit(ch); });
}

// Step X7 for type 1: a keyword, else a script of that name, else a message.
void run_internal(Context& c, const std::string& command) {
  if (run_aux_function(c, command)) return;
  if (menu_script_exists(command)) {
    run_menu_script(c, command);
    return;
  }
  put_textf(c, "\0036Unknown command: %s\0030\n", command.c_str());
}

// Step X: acts on the command text.
Step act(Context& c, const std::string& text) {
  MenuState& m = menu_state(c);
  const Config& conf = cfg();
  if (text.empty()) return {Next::kCycle, !is_expert(c), {}};
  if (text == "?") {
    m.link_target.clear();
    c.output.aborted = 0;
    c.output.nonstop = 0;
    display_menu(c);
    return {Next::kPrompt, false, {}};
  }
  if (has_topics(c) && all_digits(text)) {
    std::vector<int> list = readable_bases(c.place.current_group, access_facts(c.user), conf);
    int n = parse_int(text);
    if (n >= 1 && static_cast<size_t>(n) <= list.size()) set_current_base(c, list[static_cast<size_t>(n - 1)]);
    return {Next::kPrompt, false, {}};
  }
  const MenuEntry* entry = nullptr;
  for (const MenuEntry& e : m.fb.entries) {
    if (equals_nocase(e.key, text)) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    if (equals_nocase(text, "/SYSOP") && is_sysop(c.user)) return {Next::kLoad, true, "SYSOP"};
    return {Next::kPrompt, false, {}};
  }
  if (entry->security > c.user.security_level) return {Next::kPrompt, false, {}};
  if (conf.LogDetail) log_line(c.channel, "%s [%s] %s", c.user.handle.c_str(), m.current_fb.c_str(), text.c_str());

  // The entry lives in the FB, which a command may reload: copy what is needed.
  std::string command = entry->command;
  const int type = entry->type;
  bool pause = false;
  if (!command.empty() && command[0] == '^') {
    command.erase(0, 1);
    pause = true;
  }
  switch (type) {
    case kEntryInternal: run_internal(c, command); break;
    case kEntryScript: run_menu_script(c, command); break;
    case kEntryStdioProgram:
    case kEntrySocketProgram: run_menu_program(c, command, type); break;
    case kEntryGoto: m.link_target = cut(command, kFbNameMax + 1); break;
    default: break;
  }
  if (pause && m.link_target.empty()) {
    newline(c);
    press_any_key(c);
  }
  if (!m.link_target.empty()) return {Next::kLoad, true, m.link_target};
  if (type == kEntryGoto) return {Next::kLoad, true, m.current_fb};
  return {Next::kCycle, !is_expert(c), {}};
}

// Step L. False when neither `name` nor MAIN can be loaded.
bool load_menu(Context& c, std::string name) {
  MenuState& m = menu_state(c);
  const Config& conf = cfg();
  for (;;) {
    if (load_function_block(name, m.fb)) break;
    log_line(c.channel, "Function block %s.FB not found", name.c_str());
    if (equals_nocase(name, "MAIN")) {
      put_textf(c, "\0036MAIN.FB is missing from %s - please contact the SysOp.\0030\n", conf.Scripts.c_str());
      return false;
    }
    name = "MAIN";
  }
  m.previous_fb = m.current_fb;
  m.current_fb = m.fb.name;
  m.menu_rows = 0;
  c.menu_name = m.current_fb;
  if (!m.fb.topics.empty()) pick_menu_topic(c, m.fb.topics);
  return true;
}

}  // namespace

MenuState& menu_state(Context& context) { return slot_state(context.slots.menu); }

void run_menu(Context& c, std::string_view start) {
  MenuState& m = menu_state(c);
  m = MenuState{};
  std::string name = cut(start.empty() ? std::string_view("MAIN") : start, kFbNameMax + 1);
  for (;;) {
    if (!load_menu(c, name)) return;
    Step step{Next::kCycle, !is_expert(c), {}};
    while (step.next != Next::kLoad) {
      if (step.next == Next::kCycle) {
        m.link_target.clear();
        if (step.display) let_output_be_read(c);
        c.output.aborted = 0;
        c.output.nonstop = 0;
        if (step.display) display_menu(c);
      }
      show_prompt(c);
      std::optional<std::string> text = read_command(c);
      if (!text) {
        step = {Next::kPrompt, false, {}};
        continue;
      }
      step = act(c, *text);
    }
    name = step.name;
  }
}

void menu_select_base(Context& c) { select_base(c, menu_state(c).fb.topics); }
void menu_choose_topic(Context& c) { choose_topic(c, menu_state(c).fb.topics); }

}  // namespace tarq
