#include "bases/base_selection.h"
#include "menus/commands.h"
#include "menus/menu_engine.h"

namespace tarq {

// The topic and base commands hand in the topics the loaded menu offers.
void cmd_listbases(Context& c, std::string_view) { list_bases(c, menu_state(c).fb.topics); }

void cmd_selectbase(Context& c, std::string_view) {
  const std::string& topics = menu_state(c).fb.topics;
  if (!topics.empty()) pick_menu_topic(c, topics);
  select_base(c, topics);
}

void cmd_choosetopic(Context& c, std::string_view) { choose_topic(c, menu_state(c).fb.topics); }
void cmd_prevbase(Context& c, std::string_view) { step_base(c, -1); }
void cmd_nextbase(Context& c, std::string_view) { step_base(c, +1); }

}  // namespace tarq
