#include "session/show_string.h"

#include <cctype>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/string_table.h"
#include "session/text_codes.h"

namespace tarq {

namespace {

constexpr size_t kScriptNameMax = 15;

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The text for string `number`: the caller's language set, then set 0, then
// the built-in text prepared like a file line. nullopt when there is none.
std::optional<std::string> choose_text(const Context& context, int number,
                                       std::string_view builtin) {
  if (number >= 1 && number <= kStringCount) {
    std::shared_ptr<const StringTables> tables = string_tables();
    const auto& sets = tables->sets;
    int language = context.user.language;
    if (context.logged_on && language >= 1 && static_cast<size_t>(language) < sets.size() &&
        sets[language]->texts[number]) {
      return sets[language]->texts[number];
    }
    if (!sets.empty() && sets[0]->texts[number]) return sets[0]->texts[number];
  }
  if (builtin.data() == nullptr) return std::nullopt;
  std::string text;
  append_string_line(text, builtin);
  return text;
}

// "!NAME ..." names a script: the letters and digits after the "!".
std::optional<std::string> script_name(std::string_view text) {
  if (text.size() < 2 || text[0] != '!' || !std::isalpha(static_cast<unsigned char>(text[1]))) {
    return std::nullopt;
  }
  size_t end = 1;
  while (end < text.size() && end - 1 < kScriptNameMax && is_alnum(text[end])) end++;
  return std::string(text.substr(1, end - 1));
}

// The text without heart codes and line feeds, for "%%text%%" in a graphic file.
std::string plain_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\003') {
      i++;  // and its colour character
    } else if (text[i] != '\n') {
      out += text[i];
    }
  }
  return out;
}

// Sends the graphic string file for `number` when the caller's video mode has
// one. nullopt when there is none; else the result of show_string.
std::optional<int> show_graphic_string(Context& context, int number, std::string_view expanded) {
  const char* ext = context.terminal.video_mode == 3 ? "RIP" : context.terminal.video_mode == 4 ? "QXG" : nullptr;
  if (!ext) return std::nullopt;
  std::optional<std::string> path =
      find_file(format("R%d.%s", number, ext), {cfg().Text, cfg().Main});
  std::optional<std::string> content = path ? read_whole_file(*path) : std::nullopt;
  if (!content) return std::nullopt;

  std::string_view file(*content);
  bool await_key = !file.empty() && file[0] == '*';
  if (await_key) file.remove_prefix(1);
  const std::string_view marker = "%%text%%";
  const std::string plain = plain_text(expanded);
  std::string out;
  for (size_t pos = 0;;) {
    size_t hit = file.find(marker, pos);
    out.append(file.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
    if (hit == std::string_view::npos) break;
    out += plain;
    pos = hit + marker.size();
  }
  put_bytes(context, out);
  context.output.current_color = -1;  // the file set its own colours
  flush_output(context);
  return await_key ? wait_key(context) : 0;
}

}  // namespace

std::string string_text(Context& context, int number, std::string_view builtin, TextArgs args) {
  std::optional<std::string> text = choose_text(context, number, builtin);
  if (!text) return {};
  return expand_codes(context, *text, args.first(std::min<size_t>(args.size(), count_text_args(*text))));
}

int show_string(Context& context, int number, std::string_view builtin, TextArgs args) {
  std::optional<std::string> text = choose_text(context, number, builtin);
  if (!text) return 0;
  args = args.first(std::min<size_t>(args.size(), count_text_args(*text)));

  if (std::optional<std::string> name = script_name(*text)) {
    auto run = services().string_script;
    return run ? run(context, *name) : -1;
  }

  std::string expanded = expand_codes(context, *text, args);
  if (std::optional<int> result = show_graphic_string(context, number, expanded)) return *result;
  put_text_unless_aborted(context, expanded);
  return 0;
}

}  // namespace tarq
