#include "texts/help_viewer.h"

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "session/display_files.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "texts/texts_session.h"

namespace tarq {

namespace {

constexpr int kLinkMax = 20;

bool link_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
}

}  // namespace

bool help_link_allowed(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name)
    if (!link_char(ch)) return false;
  return true;
}

std::optional<std::string> find_help_screen(std::string_view name) {
  if (!help_link_allowed(name)) return std::nullopt;
  const Config& conf = cfg();
  const std::string base(name);
  for (const char* ext : {".HLP", ".TXT"})
    if (auto path = find_file(base + ext, {conf.Text, conf.Main})) return path;
  return std::nullopt;
}

void help_viewer(Context& c, int number) {
  const std::string first = "HELP" + std::to_string(number);
  std::string current = first;
  for (;;) {
    std::optional<std::string> path = find_help_screen(current);
    if (!path) {
      show_string(c, 329, "\0036For some reason, the link, '%s' was not found.", {current});
      newline(c);
      if (starts_with_nocase(current, "HELP") || current == first) return;
      show_string(c, 330, "\0037Returning you to main.");
      current = first;
      continue;
    }
    cls(c);
    c.output.aborted = 0;
    display_file(c, *path);
    c.output.aborted = 0;
    newline(c);
    set_role_color(c, kColorPrompt);
    put_text(c, "Link name or ");
    show_string(c, 328, " Q)uit: <");
    std::string link;
    input_line_empty(c, link, kLinkMax, kInputUpper);
    if (link.empty() || link == "Q") return;
    current = link;
  }
}

}  // namespace tarq
