#include "texts/network_list.h"

#include <optional>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "texts/texts_session.h"

namespace tarq {

namespace {

constexpr size_t kNetworkLineMax = 199;
constexpr int kSearchMax = 40;

}  // namespace

NetworkEntry parse_network_line(std::string_view line) {
  line = trim_right(line.substr(0, kNetworkLineMax));
  if (!line.empty() && line.back() == '\r') line = trim_right(line.substr(0, line.size() - 1));
  // At most four fields: the fourth keeps any further commas.
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      fields[i] = line;
      line = {};
      break;
    }
    fields[i] = line.substr(0, comma);
    line.remove_prefix(comma + 1);
  }
  return {std::string(fields[0]), std::string(fields[2])};
}

bool network_matches(const NetworkEntry& entry, std::string_view search) {
  return search.empty() || find_nocase(entry.name, search) != std::string_view::npos;
}

void network_list(Context& c) {
  put_text(c, "\n\0031Networks known to this system\0030\n");
  const Config& conf = cfg();
  std::optional<std::string> path = find_file("NETWORKS.LST", {conf.Data, conf.Main});
  if (!path) {
    put_text(c, "\0036No networks are configured.\0030\n");
    return;
  }
  const std::string text = read_whole_file(*path).value_or(std::string());
  std::string search;
  for (;;) {
    c.output.aborted = 0;
    std::string_view rest = text;
    while (!rest.empty() && !c.output.aborted) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      NetworkEntry entry = parse_network_line(line);
      if (!network_matches(entry, search)) continue;
      set_role_color(c, kColorBase);
      put_textf(c, "  #%-4s %s\n", entry.number.c_str(), entry.name.c_str());
    }
    show_string(c, 349, "%b  S. Search\n  Q. Quit\n\n%pSelect: <");
    if (get_hotkey(c, "SQ\r") != 'S') return;
    put_text(c, "\nSearch for: ");
    input_line_empty(c, search, kSearchMax, 0);
  }
}

}  // namespace tarq
