#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// Where a script's file statements may reach: the board's folders (Main and
// every configured path, file areas included). A name is joined to the Main
// path unless absolute; the result, with its links resolved, must lie inside
// one of those folders, so neither "..", an absolute name nor a link that
// points away leaves the board. An existing entry is found ignoring case.

// The path for `name`, or nullopt when it leaves the board or is empty. The
// entry need not exist, but its folder must lie inside.
std::optional<std::string> board_path(std::string_view name);

// True when an existing or new path lies inside the board's folders.
bool inside_board(const std::string& path);

}  // namespace tarq
