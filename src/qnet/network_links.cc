#include "qnet/network_links.h"

#include <cstdio>

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

int network_conference(std::string_view networks, std::string_view name) {
  if (name.empty()) return 0;
  size_t pos = 0;
  while (pos <= networks.size()) {
    size_t end = networks.find(',', pos);
    if (end == std::string_view::npos) end = networks.size();
    std::string_view entry = networks.substr(pos, end - pos);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    if (entry.size() > name.size() && entry[name.size()] == '=' && equals_nocase(entry.substr(0, name.size()), name)) {
      int value = 0;
      for (char c : entry.substr(name.size() + 1)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 65535) return 0;
      }
      return value;
    }
    pos = end + 1;
  }
  return 0;
}

int base_of_network_conference(const Config& conf, std::string_view name, int conference) {
  if (conference <= 0) return -1;
  for (size_t i = 0; i < conf.Bases.size(); ++i)
    if (base_topic_type(static_cast<int>(i), conf) == 'M' && network_conference(conf.Bases[i].Networks, name) == conference)
      return static_cast<int>(i);
  return -1;
}

std::string qnet_folder() { return join_path(cfg().Data, "QNET"); }

NetworkFolders network_folders(const NetworkDef& net) {
  NetworkFolders f;
  f.root = join_path(qnet_folder(), net.Name);
  f.out = join_path(f.root, "OUT");
  f.in = join_path(f.root, "IN");
  f.unpack = join_path(f.root, "UNPACK");
  f.repwork = join_path(f.out, "REPWORK");
  return f;
}

bool make_network_folders(const NetworkFolders& f) {
  return make_folders(f.out) && make_folders(f.in) && make_folders(f.unpack);
}

std::string pointer_list_path(const NetworkDef& net) { return join_path(qnet_folder(), net.Name + ".PTR"); }

PointerList parse_pointer_list(std::string_view text) {
  PointerList list;
  size_t pos = 0;
  while (pos < text.size() && list.size() < kMaxPointerEntries) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    char stem[16];
    unsigned number = 0;
    if (sscanf(line.c_str(), "%15s %u", stem, &number) == 2) list.push_back({stem, number});
  }
  return list;
}

std::string format_pointer_list(const PointerList& list) {
  std::string s;
  for (const PointerEntry& e : list) s += format("%s %u\n", e.stem.c_str(), e.number);
  return s;
}

PointerList read_pointer_list(const NetworkDef& net) {
  std::optional<std::string> text = read_whole_file(pointer_list_path(net));
  return text ? parse_pointer_list(*text) : PointerList{};
}

int write_pointer_list(const NetworkDef& net, const PointerList& list) {
  if (!make_folders(qnet_folder())) return -1;
  return write_file_atomic(pointer_list_path(net), format_pointer_list(list));
}

PointerEntry* find_pointer(PointerList& list, std::string_view stem) {
  for (PointerEntry& e : list)
    if (equals_nocase(e.stem, stem)) return &e;
  return nullptr;
}

}  // namespace tarq
