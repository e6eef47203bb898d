#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The teleconference's files read as plain text: ROOM<n>.CFG (a room's name
// and the one user who may moderate it) and ACTION.CFG (the actions). Pure.

inline constexpr size_t kRoomTextMax = 39;
inline constexpr size_t kActionKeywordMax = 31;
inline constexpr size_t kActionTextMax = 299;

struct RoomDefinition {
  std::string name;         // empty: the room is known by its number
  int moderator_user = -1;  // below 1: anybody may moderate
};

// The first line of ROOM<n>.CFG: the name before the last "," (blanks
// trimmed), the user number after it; without a comma the whole line is
// the name and anybody may moderate.
RoomDefinition parse_room_definition(std::string_view file_text);

// "n" or "n name", at most 39 characters.
std::string room_text(int room, std::string_view name);

struct TeleconAction {
  std::string keyword;   // case counts
  std::string pattern;   // "%u" the actor, "%s" the target
};

// ACTION.CFG: a keyword (the first word, cut to 31 characters), blanks, the
// pattern; trailing blanks dropped, empty lines skipped.
std::vector<TeleconAction> parse_actions(std::string_view file_text);

// The pattern with "%u" and "%s" filled in ("%" before anything else copied):
// at most 299 characters; expansion stops at 290, a name is cut to fit.
std::string expand_action(std::string_view pattern, std::string_view actor, std::string_view target);

}  // namespace tarq
