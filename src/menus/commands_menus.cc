#include "menus/commands.h"
#include "menus/menu_engine.h"

namespace tarq {

void cmd_listbases(Context& c, std::string_view) { list_bases(c); }

void cmd_selectbase(Context& c, std::string_view) {
  if (!menu_state(c).fb.topics.empty()) pick_menu_topic(c);
  select_base(c);
}

void cmd_choosetopic(Context& c, std::string_view) { choose_topic(c); }
void cmd_prevbase(Context& c, std::string_view) { step_base(c, -1); }
void cmd_nextbase(Context& c, std::string_view) { step_base(c, +1); }

}  // namespace tarq
