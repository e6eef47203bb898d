#include "telecon/room_files.h"

#include "core/util/strings.h"

namespace tarq {

RoomDefinition parse_room_definition(std::string_view file_text) {
  std::string_view line = file_text.substr(0, file_text.find_first_of("\r\n"));
  RoomDefinition def;
  const size_t comma = line.rfind(',');
  if (comma != std::string_view::npos) {
    def.moderator_user = parse_int(trim(line.substr(comma + 1)));
    line = line.substr(0, comma);
  }
  def.name = std::string(trim(line));
  return def;
}

std::string room_text(int room, std::string_view name) {
  std::string text = std::to_string(room);
  if (!name.empty()) text += " " + std::string(name);
  return text.substr(0, kRoomTextMax);
}

std::vector<TeleconAction> parse_actions(std::string_view text) {
  std::vector<TeleconAction> actions;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || is_blank(line.back()))) line.remove_suffix(1);
    if (line.empty() || is_blank(line[0])) continue;
    size_t n = 0;
    while (n < line.size() && !is_blank(line[n])) ++n;
    TeleconAction action;
    action.keyword = std::string(line.substr(0, std::min(n, kActionKeywordMax)));
    action.pattern = std::string(skip_blanks(line.substr(n)));
    actions.push_back(std::move(action));
  }
  return actions;
}

std::string expand_action(std::string_view pattern, std::string_view actor, std::string_view target) {
  constexpr size_t kStop = 290;
  std::string out;
  for (size_t i = 0; i < pattern.size() && out.size() < kStop; ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'u' || pattern[i + 1] == 's')) {
      const std::string_view value = pattern[i + 1] == 'u' ? actor : target;
      out += value.substr(0, kActionTextMax - out.size());
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out.substr(0, kActionTextMax);
}

}  // namespace tarq
