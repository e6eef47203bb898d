#pragma once

#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// One line of NETWORKS.LST: "number,other,name,rest". A CR and trailing
// blanks are dropped and the line is cut to 199 characters first; missing
// fields are empty.
struct NetworkEntry {
  std::string number;
  std::string name;
};
NetworkEntry parse_network_line(std::string_view line);

// True when the entry is listed for `search` (empty: every entry; otherwise
// its name contains the text, in any case).
bool network_matches(const NetworkEntry& entry, std::string_view search);

// The `listnet` command: NETWORKS.LST (Data path, then Main) with a search.
void network_list(Context& context);

}  // namespace tarq
