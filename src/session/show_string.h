#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tarq {

struct Context;

// The arguments a text's %s codes take, in order. A bounded list: a text with
// more %s than the call supplies shows nothing for the missing ones and never
// reads past the list. Write them in the call, show_string(ctx, 5, "...", {a, b});
// the views must outlive the call only.
using TextArgs = std::span<const std::string_view>;

// Shows string `number` (1-599) of the caller's string set, falling back to
// DEFAULT.S and then to `builtin`. The built-in text is written like a string
// file line: a final '<' means no line break follows, otherwise one is added.
// Returns 0; the key awaited after a graphic string file that asks for one; or
// the result of the script a text of the form "!NAME ..." names.
int show_string(Context& context, int number, std::string_view builtin, TextArgs args);
inline int show_string(Context& context, int number, std::string_view builtin,
                       std::initializer_list<std::string_view> args = {}) {
  return show_string(context, number, builtin, TextArgs(args.begin(), args.size()));
}

// The text show_string would print for `number` (codes expanded), without
// printing it and without running scripts or graphic files. For prompts that
// are measured or printed another way.
std::string string_text(Context& context, int number, std::string_view builtin, TextArgs args);
inline std::string string_text(Context& context, int number, std::string_view builtin,
                               std::initializer_list<std::string_view> args = {}) {
  return string_text(context, number, builtin, TextArgs(args.begin(), args.size()));
}

// A string that names a script ("!NAME") runs it through services().string_script;
// while that is empty such a string shows nothing and show_string returns -1.

// The display-file entry points (display_file, show_text_file, show_menu_file,
// display_text, show_random_message) are in session/display_files.h.

}  // namespace tarq
