#include "session/text_codes.h"

#include <array>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/time_limits.h"

namespace tarq {

namespace {

std::string topic_description(const Context& context) {
  const TopicGroup* topic = context.place.current_group ? find_topic(context.place.current_group) : nullptr;
  return topic ? topic->Description : std::string();
}

std::string base_name(const Context& context) {
  const Config& c = cfg();
  if (context.place.current_base < 0 || static_cast<size_t>(context.place.current_base) >= c.Bases.size()) {
    return {};
  }
  return c.Bases[context.place.current_base].Name;
}

// "%-32.32s".
std::string fixed32(std::string text) {
  text.resize(32, ' ');
  return text;
}

std::string user_color(const Context& context, int role, int before_logon) {
  return heart_code(context.logged_on ? context.user.colors[role] : before_logon);
}

// The codes in the order they are tried; a code that is a prefix of another
// comes after it. %s and %% are handled by the scanner itself.
struct TextCode {
  std::string_view name;
  std::string (*expand)(Context&);
};

const std::array<TextCode, 11>& text_codes() {
  static const std::array<TextCode, 11> codes = {{
      {"handle", [](Context& c) { return c.logged_on ? c.user.handle : std::string(); }},
      {"ftopic", [](Context& c) { return fixed32(topic_description(c)); }},
      {"fsubtopic", [](Context& c) { return fixed32(base_name(c)); }},
      // The current menu's name arrives with the menu state.
      {"fb", [](Context& c) { return c.menu_name; }},
      {"topic", [](Context& c) { return topic_description(c); }},
      {"subtopic", [](Context& c) { return base_name(c); }},
      {"tl", [](Context& c) { return std::to_string(time_left(c)); }},
      {"b", [](Context& c) { return user_color(c, kColorBase, 1); }},
      {"p", [](Context& c) { return user_color(c, kColorPrompt, 2); }},
      {"l", [](Context& c) { return user_color(c, kColorLine, 7); }},
      {"h", [](Context& c) { return user_color(c, kColorHeader, 4); }},
  }};
  return codes;
}

// The code at text[pos] (just past a '%'), or nullptr.
const TextCode* match_code(std::string_view text, size_t pos) {
  std::string_view rest = text.substr(pos);
  for (const TextCode& code : text_codes()) {
    if (rest.starts_with(code.name)) return &code;
  }
  return nullptr;
}

}  // namespace

std::string heart_code(int color) {
  if (color < 0 || color > 35) color = 0;
  std::string code(1, '\003');
  code += static_cast<char>(color < 10 ? '0' + color : 'A' + color - 10);
  return code;
}

std::string base_color(const Context& c) { return heart_code(c.user.colors[kColorBase]); }

int count_text_args(std::string_view text) {
  int count = 0;
  for (size_t i = 0; i + 1 < text.size() && count < kMaxTextArgs; i++) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      i++;  // "%%" is a literal percent sign
    } else if (text[i + 1] == 's' && !match_code(text, i + 1)) {
      count++;
      i++;
    }
  }
  return count;
}

std::string expand_codes(Context& context, std::string_view text, TextArgs args, size_t size) {
  std::string out;
  if (size == 0) return out;
  const size_t limit = size - 1;
  size_t next_arg = 0;
  for (size_t i = 0; i < text.size() && out.size() < limit; i++) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    if (const TextCode* code = match_code(text, i + 1)) {
      out += code->expand(context);
      i += code->name.size();
    } else if (text[i + 1] == 's') {
      if (next_arg < args.size() && next_arg < static_cast<size_t>(kMaxTextArgs)) {
        out += args[next_arg];
      }
      next_arg++;
      i++;
    } else if (text[i + 1] == '%') {
      out += '%';
      i++;
    } else {
      out += '%';  // the next character is ordinary text
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace tarq
