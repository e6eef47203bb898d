#include "bases/base_selection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bases/topics.h"
#include "core/config/config.h"
#include "core/util/strings.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "store/record_store.h"
#include "users/access_facts.h"
#include "users/user_db.h"

namespace tarq {

namespace {

std::vector<int> readable_in(const Context& c, char id, const Config& conf) {
  return readable_bases(id, access_facts(c.user), conf);
}

void show_topic_list(Context& c, const std::vector<int>& topics, const Config& conf) {
  show_string(c, 10, "\n%bTopic List\n%l--------------------------------------------------------------------------");
  for (size_t i = 0; i < topics.size() && !c.output.aborted; ++i) {
    const TopicGroup& t = conf.Topics[static_cast<size_t>(topics[i])];
    set_heart_color(c, t.ID == c.place.current_group ? 2 : c.user.colors[kColorBase]);
    put_textf(c, "  %2d. %s\n", static_cast<int>(i + 1), t.Description.c_str());
  }
}

void show_topic_index(Context& c, const std::vector<int>& topics, const Config& conf) {
  show_string(c, 12, "\n%l-----------\n%bTopic Index\n%l-----------\n");
  for (size_t i = 0; i < topics.size() && !c.output.aborted; ++i) {
    const TopicGroup& t = conf.Topics[static_cast<size_t>(topics[i])];
    set_heart_color(c, 2);
    put_textf(c, "%s\n", t.Description.c_str());
    std::vector<int> bases = readable_in(c, t.ID, conf);
    for (size_t b = 0; b < bases.size() && !c.output.aborted; ++b)
      put_textf(c, "     %3d. %s\n", static_cast<int>(b + 1), conf.Bases[static_cast<size_t>(bases[b])].Name.c_str());
  }
  put_text(c, "\0030");
}

}  // namespace

void set_current_base(Context& c, int base) {
  c.place.current_base = base;
  int t = topic_position(c.place.current_group, cfg());
  if (t >= 0 && static_cast<size_t>(t) < c.place.last_base_per_group.size())
    c.place.last_base_per_group[static_cast<size_t>(t)] = c.place.current_base;
}

void enter_topic(Context& c, char letter) {
  const Config& conf = cfg();
  int t = topic_position(letter, conf);
  if (t < 0 || letter == 0) return;
  c.place.current_group = letter;
  c.place.current_base =
      base_on_entering(readable_in(c, letter, conf), c.place.last_base_per_group[static_cast<size_t>(t)]);
}

void pick_menu_topic(Context& c, std::string_view letters) {
  const Config& conf = cfg();
  if (c.place.current_group && letters.find(c.place.current_group) != std::string_view::npos &&
      find_topic(c.place.current_group, conf)) {
    if (position_in(readable_in(c, c.place.current_group, conf), c.place.current_base) < 0)
      enter_topic(c, c.place.current_group);
    return;
  }
  for (char letter : letters) {
    if (letter && find_topic(letter, conf)) {
      enter_topic(c, letter);
      return;
    }
  }
}

void list_bases(Context& c, std::string_view menu_topics) {
  const Config& conf = cfg();
  if (!menu_topics.empty()) pick_menu_topic(c, menu_topics);
  show_string(c, 37,
              "\n%bCurrent Topic: %topic\n%l--------------------------------------------------------------------------");
  show_string(c, 38, "  %h#     Network      Name                              Total  Moderator\0030");
  std::vector<int> list = readable_in(c, c.place.current_group, conf);
  for (size_t i = 0; i < list.size() && !c.output.aborted; ++i) {
    const BaseDef& base = conf.Bases[static_cast<size_t>(list[i])];
    set_heart_color(c, list[i] == c.place.current_base ? 2 : c.user.colors[kColorBase]);
    std::string moderator;
    UserRecord u;
    if (base.CoSysop > 0 && load_user(base.CoSysop, u) == 0) moderator = cut(u.handle, 41);
    put_textf(c, "  %-5d %-12s %-33.33s %5d  %s\n", static_cast<int>(i + 1), "Local", base.Name.c_str(),
              db_count(base.File), moderator.c_str());
  }
  put_text(c, "\0030");
}

void choose_topic(Context& c, std::string_view menu_topics) {
  const Config& conf = cfg();
  std::vector<int> topics = offered_topics(menu_topics, c.place.current_group, conf);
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

void select_base_in_topic(Context& c, std::string_view menu_topics) {
  for (;;) {
    const Config& conf = cfg();
    std::vector<int> list = readable_in(c, c.place.current_group, conf);
    show_string(c, 47,
                "%l--------------------------------------------------------------------------\n"
                "%pPlease Select (1-%s) ?)List T)opic List Q)uit: <",
                {std::to_string(list.size())});
    std::string answer;
    get_number_or_key(c, "?TQ\r", static_cast<int>(std::max<size_t>(list.size(), 1)), answer, 16);
    if (answer.empty() || answer == "Q") return;
    if (answer == "T") {
      choose_topic(c, menu_topics);
      list_bases(c, menu_topics);
      continue;
    }
    if (answer == "?") {
      list_bases(c, menu_topics);
      continue;
    }
    int n = parse_int(answer);
    if (n >= 1 && static_cast<size_t>(n) <= list.size()) {
      set_current_base(c, list[static_cast<size_t>(n - 1)]);
      return;
    }
  }
}

void select_base(Context& c, std::string_view menu_topics) {
  if (!c.place.current_group || !find_topic(c.place.current_group)) {
    choose_topic(c, menu_topics);
    if (!c.place.current_group || !find_topic(c.place.current_group)) return;
  }
  list_bases(c, menu_topics);
  select_base_in_topic(c, menu_topics);
}

void step_base(Context& c, int direction) {
  const Config& conf = cfg();
  std::vector<int> list = readable_in(c, c.place.current_group, conf);
  if (list.empty()) return;
  set_current_base(c, list[static_cast<size_t>(stepped_index(list, c.place.current_base, direction))]);
}

}  // namespace tarq
