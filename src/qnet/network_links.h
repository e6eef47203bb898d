#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// What ties message bases to QWK networks, and the files a network keeps
// under the QNET folder of Data. No caller here.

// The conference of network `name` in a base's Networks text: entries
// "NAME=conf" separated by ",", blanks before an entry ignored, the name
// compared ignoring case with "=" right after it. 0 when not linked.
int network_conference(std::string_view networks, std::string_view name);

// The first message base linked to network `name` with `conference`, or -1.
int base_of_network_conference(const Config& conf, std::string_view name, int conference);

// The network's folders: QNET/NAME and in it OUT, IN and UNPACK (created
// when missing by make_network_folders; false when one cannot be made).
struct NetworkFolders {
  std::string root, out, in, unpack, repwork;
};
NetworkFolders network_folders(const NetworkDef& net);
bool make_network_folders(const NetworkFolders& f);

// The QNET folder under Data.
std::string qnet_folder();

// The export pointers of a network: per base File stem, the number of the
// last message exported. The text file QNET/NAME.PTR, one "STEM NUMBER" a
// line; lines that do not give both are skipped; at most kMaxPointerEntries.
inline constexpr size_t kMaxPointerEntries = 512;
struct PointerEntry {
  std::string stem;
  uint32_t number = 0;
};
using PointerList = std::vector<PointerEntry>;

std::string pointer_list_path(const NetworkDef& net);
PointerList parse_pointer_list(std::string_view text);
std::string format_pointer_list(const PointerList& list);
PointerList read_pointer_list(const NetworkDef& net);
// Replaces the file whole. 0 or -1.
int write_pointer_list(const NetworkDef& net, const PointerList& list);

// The entry of `stem` (case ignored), or nullptr.
PointerEntry* find_pointer(PointerList& list, std::string_view stem);

}  // namespace tarq
