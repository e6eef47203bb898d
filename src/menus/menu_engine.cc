#include "menus/menu_engine.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/log.h"
#include "core/util/strings.h"
#include "menus/command_table.h"
#include "menus/menu_scripts.h"
#include "store/record_store.h"
#include "users/user_db.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/time_limits.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

constexpr int kCtrlT = 20, kBackspace = 8, kDel = 127;
constexpr size_t kNumberEntryMax = 63;
constexpr size_t kMenuLineMax = 64;

bool is_expert(const Context& c) { return (c.user.flags & kUserFlagExpert) != 0; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool has_topics(Context& c) { return !menu_state(c).fb.topics.empty(); }

int topic_position(char id, const Config& conf) {
  for (size_t i = 0; i < conf.Topics.size(); ++i)
    if (conf.Topics[i].ID == id) return static_cast<int>(i);
  return -1;
}

// The bases of topic `id` the caller may read, in configuration order.
std::vector<int> accessible_bases(const Context& c, char id, const Config& conf) {
  std::vector<int> out;
  if (!id) return out;
  AccessFacts facts = access_facts(c.user);
  for (size_t i = 0; i < conf.Bases.size() && out.size() < kMaxBases; ++i) {
    if (conf.Bases[i].Group != id) continue;
    if (!can_read_base(static_cast<int>(i), facts, conf)) continue;
    out.push_back(static_cast<int>(i));
  }
  return out;
}

int position_in(const std::vector<int>& list, int base) {
  auto it = std::find(list.begin(), list.end(), base);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void remember_base(Context& c, const Config& conf) {
  int t = topic_position(c.current_group, conf);
  if (t >= 0 && static_cast<size_t>(t) < c.last_base_per_group.size())
    c.last_base_per_group[static_cast<size_t>(t)] = c.current_base;
}

// The current base becomes `list[index]` (0-based) and is remembered.
void choose_base(Context& c, const std::vector<int>& list, int index, const Config& conf) {
  c.current_base = list[static_cast<size_t>(index)];
  remember_base(c, conf);
}

// What the menu loop does next.
enum class Next { kCycle, kPrompt, kLoad, kLeave };

struct Step {
  Next next = Next::kCycle;
  bool display = true;
  std::string name;  // for kLoad
};

void display_menu(Context& c) {
  MenuState& m = menu_state(c);
  newline(c);
  if (!m.fb.display_file.empty() && show_menu_file(c, m.fb.display_file)) return;
  set_heart_color(c, c.user.colors[kColorBase]);
  for (const MenuEntry& e : m.fb.entries) {
    if (e.security > c.user.security_level) continue;
    std::string_view text = e.command;
    if (!text.empty() && text[0] == '^') text.remove_prefix(1);
    put_textf(c, "  (%s) %.*s\n", e.key.c_str(), static_cast<int>(text.size()), text.data());
  }
}

void show_prompt(Context& c) {
  MenuState& m = menu_state(c);
  const Config& conf = cfg();
  c.line_count = 0;
  show_messages(c);
  set_activity(c, "%s Menu", m.current_fb.c_str());
  newline(c);
  if (has_topics(c) && c.current_group && find_topic(c.current_group, conf)) {
    std::vector<int> list = accessible_bases(c, c.current_group, conf);
    std::string pos = std::to_string(position_in(list, c.current_base) + 1);
    show_string(c, 25, "%pTopic: %b%topic");
    show_string(c, 26, "%p[%b%s%p] %b%subtopic", {pos});
  }
  show_string(c, 27, "%b(%fb) %pTime left = %tl: <");
  if (c.ansi) set_heart_color(c, c.user.colors[kColorInput]);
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
    if (is_digit(key) && digits.size() < kNumberEntryMax) {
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
      if (is_digit(ch) && topics) {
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
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return is_digit(ch); });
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
    c.aborted = 0;
    c.nonstop = 0;
    display_menu(c);
    return {Next::kPrompt, false, {}};
  }
  if (has_topics(c) && all_digits(text)) {
    std::vector<int> list = accessible_bases(c, c.current_group, conf);
    int n = parse_int(text);
    if (n >= 1 && static_cast<size_t>(n) <= list.size()) choose_base(c, list, n - 1, conf);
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
  c.menu_name = m.current_fb;
  if (!m.fb.topics.empty()) pick_menu_topic(c);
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
        c.aborted = 0;
        c.nonstop = 0;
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

void enter_topic(Context& c, char letter) {
  const Config& conf = cfg();
  int t = topic_position(letter, conf);
  if (t < 0 || letter == 0) return;
  c.current_group = letter;
  std::vector<int> list = accessible_bases(c, letter, conf);
  int remembered = c.last_base_per_group[static_cast<size_t>(t)];
  if (position_in(list, remembered) >= 0) c.current_base = remembered;
  else c.current_base = list.empty() ? -1 : list.front();
}

void pick_menu_topic(Context& c) {
  MenuState& m = menu_state(c);
  const Config& conf = cfg();
  const std::string& letters = m.fb.topics;
  if (c.current_group && letters.find(c.current_group) != std::string::npos &&
      find_topic(c.current_group, conf)) {
    std::vector<int> list = accessible_bases(c, c.current_group, conf);
    if (position_in(list, c.current_base) < 0) enter_topic(c, c.current_group);
    return;
  }
  for (char letter : letters) {
    if (letter && find_topic(letter, conf)) {
      enter_topic(c, letter);
      return;
    }
  }
}

void list_bases(Context& c) {
  const Config& conf = cfg();
  if (has_topics(c)) pick_menu_topic(c);
  show_string(c, 37,
              "\n%bCurrent Topic: %topic\n%l--------------------------------------------------------------------------");
  show_string(c, 38, "  %h#     Network      Name                              Total  Moderator\0030");
  std::vector<int> list = accessible_bases(c, c.current_group, conf);
  for (size_t i = 0; i < list.size() && !c.aborted; ++i) {
    const BaseDef& base = conf.Bases[static_cast<size_t>(list[i])];
    set_heart_color(c, list[i] == c.current_base ? 2 : c.user.colors[kColorBase]);
    std::string moderator;
    UserRecord u;
    if (base.CoSysop > 0 && load_user(base.CoSysop, u) == 0) moderator = cut(u.handle, 41);
    put_textf(c, "  %-5d %-12s %-33.33s %5d  %s\n", static_cast<int>(i + 1), "Local", base.Name.c_str(),
              db_count(base.File), moderator.c_str());
  }
  put_text(c, "\0030");
}

namespace {

// The topics choose_topic offers, as positions in the configuration.
std::vector<int> offered_topics(Context& c, const Config& conf) {
  std::vector<int> out;
  const std::string& letters = menu_state(c).fb.topics;
  const TopicGroup* current = c.current_group ? find_topic(c.current_group, conf) : nullptr;
  for (size_t i = 0; i < conf.Topics.size(); ++i) {
    const TopicGroup& t = conf.Topics[i];
    bool take = !letters.empty() ? letters.find(t.ID) != std::string::npos
                : current        ? t.Type == current->Type
                                 : true;
    if (take) out.push_back(static_cast<int>(i));
  }
  return out;
}

void show_topic_list(Context& c, const std::vector<int>& topics, const Config& conf) {
  show_string(c, 10, "\n%bTopic List\n%l--------------------------------------------------------------------------");
  for (size_t i = 0; i < topics.size() && !c.aborted; ++i) {
    const TopicGroup& t = conf.Topics[static_cast<size_t>(topics[i])];
    set_heart_color(c, t.ID == c.current_group ? 2 : c.user.colors[kColorBase]);
    put_textf(c, "  %2d. %s\n", static_cast<int>(i + 1), t.Description.c_str());
  }
}

void show_topic_index(Context& c, const std::vector<int>& topics, const Config& conf) {
  show_string(c, 12, "\n%l-----------\n%bTopic Index\n%l-----------\n");
  for (size_t i = 0; i < topics.size() && !c.aborted; ++i) {
    const TopicGroup& t = conf.Topics[static_cast<size_t>(topics[i])];
    set_heart_color(c, 2);
    put_textf(c, "%s\n", t.Description.c_str());
    std::vector<int> bases = accessible_bases(c, t.ID, conf);
    for (size_t b = 0; b < bases.size() && !c.aborted; ++b)
      put_textf(c, "     %3d. %s\n", static_cast<int>(b + 1), conf.Bases[static_cast<size_t>(bases[b])].Name.c_str());
  }
  put_text(c, "\0030");
}

}  // namespace

void choose_topic(Context& c) {
  const Config& conf = cfg();
  std::vector<int> topics = offered_topics(c, conf);
  if (topics.empty()) return;
  const std::string count = std::to_string(topics.size());
  show_topic_list(c, topics, conf);
  for (;;) {
    show_string(c, 11,
                "%l--------------------------------------------------------------------------\n"
                "%pPlease Select (1-%s) ?)List I)ndex Q)uit: <",
                {count});
    std::string answer;
    get_number_or_key(c, "?IQ\r", static_cast<int>(topics.size()), answer, 16);
    if (answer.empty() || answer == "Q") return;
    if (answer == "?") {
      show_topic_list(c, topics, conf);
      continue;
    }
    if (answer == "I") {
      show_topic_index(c, topics, conf);
      show_topic_list(c, topics, conf);
      continue;
    }
    int n = parse_int(answer);
    if (n >= 1 && static_cast<size_t>(n) <= topics.size()) {
      enter_topic(c, conf.Topics[static_cast<size_t>(topics[static_cast<size_t>(n - 1)])].ID);
      return;
    }
  }
}

void select_base_in_topic(Context& c) {
  for (;;) {
    const Config& conf = cfg();
    std::vector<int> list = accessible_bases(c, c.current_group, conf);
    show_string(c, 47,
                "%l--------------------------------------------------------------------------\n"
                "%pPlease Select (1-%s) ?)List T)opic List Q)uit: <",
                {std::to_string(list.size())});
    std::string answer;
    get_number_or_key(c, "?TQ\r", static_cast<int>(std::max<size_t>(list.size(), 1)), answer, 16);
    if (answer.empty() || answer == "Q") return;
    if (answer == "T") {
      choose_topic(c);
      list_bases(c);
      continue;
    }
    if (answer == "?") {
      list_bases(c);
      continue;
    }
    int n = parse_int(answer);
    if (n >= 1 && static_cast<size_t>(n) <= list.size()) {
      choose_base(c, list, n - 1, conf);
      return;
    }
  }
}

void select_base(Context& c) {
  if (!c.current_group || !find_topic(c.current_group)) {
    choose_topic(c);
    if (!c.current_group || !find_topic(c.current_group)) return;
  }
  list_bases(c);
  select_base_in_topic(c);
}

void step_base(Context& c, int direction) {
  const Config& conf = cfg();
  std::vector<int> list = accessible_bases(c, c.current_group, conf);
  int g = static_cast<int>(list.size());
  if (g == 0) return;
  int h = position_in(list, c.current_base);
  choose_base(c, list, ((direction + h + g) % g + g) % g, conf);
}

}  // namespace tarq
