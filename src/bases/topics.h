#pragma once

#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// Topic groups and the bases in them, shared by message and file bases. These
// work on the configuration and plain values only; the dialogues that ask the
// caller are in base_selection.h. Topics and bases are named by their
// positions in the configuration's lists.

// The position of topic `id`, or -1 when no topic has that letter.
int topic_position(char id, const Config& conf);

// The bases of topic `id` that `user` may read, in configuration order, at
// most kMaxBases. Empty for topic 0.
std::vector<int> readable_bases(char id, const AccessFacts& user, const Config& conf);

// The index of `base` in `list`, or -1.
int position_in(const std::vector<int>& list, int base);

// The topics a topic list offers: the menu's own letters when it has any,
// else the topics of the current topic's type, else every topic.
std::vector<int> offered_topics(std::string_view menu_topics, char current_group, const Config& conf);

// The base a caller lands on entering a topic: the one remembered for it
// while still readable, else the first readable one, else -1.
int base_on_entering(const std::vector<int>& readable, int remembered);

// The index in `list` that `direction` steps from `base`, wrapping around; a
// base not in the list counts as standing before the first. `list` is not
// empty.
int stepped_index(const std::vector<int>& list, int base, int direction);

}  // namespace tarq
