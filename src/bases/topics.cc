#include "bases/topics.h"

#include <algorithm>

namespace tarq {

int topic_position(char id, const Config& conf) {
  for (size_t i = 0; i < conf.Topics.size(); ++i)
    if (conf.Topics[i].ID == id) return static_cast<int>(i);
  return -1;
}

std::vector<int> readable_bases(char id, const AccessFacts& user, const Config& conf) {
  std::vector<int> out;
  if (!id) return out;
  for (size_t i = 0; i < conf.Bases.size() && out.size() < kMaxBases; ++i) {
    if (conf.Bases[i].Group != id) continue;
    if (!can_read_base(static_cast<int>(i), user, conf)) continue;
    out.push_back(static_cast<int>(i));
  }
  return out;
}

int position_in(const std::vector<int>& list, int base) {
  auto it = std::find(list.begin(), list.end(), base);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::vector<int> offered_topics(std::string_view menu_topics, char current_group, const Config& conf) {
  std::vector<int> out;
  const TopicGroup* current = current_group ? find_topic(current_group, conf) : nullptr;
  for (size_t i = 0; i < conf.Topics.size(); ++i) {
    const TopicGroup& t = conf.Topics[i];
    bool take = !menu_topics.empty() ? menu_topics.find(t.ID) != std::string_view::npos
                : current            ? t.Type == current->Type
                                     : true;
    if (take) out.push_back(static_cast<int>(i));
  }
  return out;
}

int base_on_entering(const std::vector<int>& readable, int remembered) {
  if (position_in(readable, remembered) >= 0) return remembered;
  return readable.empty() ? -1 : readable.front();
}

int stepped_index(const std::vector<int>& list, int base, int direction) {
  const int g = static_cast<int>(list.size());
  const int h = position_in(list, base);
  return ((direction + h + g) % g + g) % g;
}

}  // namespace tarq
