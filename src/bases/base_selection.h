#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// Moving the caller among topics and bases: the caller's place (current topic,
// current base, the base last used in each topic) changes only here. Where a
// menu offers its own topics, the caller hands in its letters
// (`menu_topics`); empty when the menu offers none.

// Makes base `base` current and remembers it for the current topic.
void set_current_base(Context& context, int base);

// Enters topic `letter` on the base remembered for it while still readable,
// else its first readable base. An unknown topic changes nothing.
void enter_topic(Context& context, char letter);

// Puts the caller in a topic the menu offers: the current one while offered
// (entered again when its base is no longer readable), else the first.
void pick_menu_topic(Context& context, std::string_view menu_topics);

// Lists the readable bases of the current topic (listbases).
void list_bases(Context& context, std::string_view menu_topics);

// The topic list: picks a topic by number, with an index of every topic's bases.
void choose_topic(Context& context, std::string_view menu_topics);

// Picks a base of the current topic by number; T switches topic first.
void select_base_in_topic(Context& context, std::string_view menu_topics);

// selectbase: a topic first when none is current, then the list and the pick.
void select_base(Context& context, std::string_view menu_topics);

// The next (+1) or previous (-1) readable base of the current topic, wrapping.
void step_base(Context& context, int direction);

}  // namespace tarq
