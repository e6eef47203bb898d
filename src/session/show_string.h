#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

struct Context;

// The arguments a text's %s codes take, in order. A bounded list: a text with
// more %s than the call supplies shows nothing for the missing ones and never
// reads past the list. Build it in the call, show_string(ctx, 5, "...", {a, b});
// the views must outlive the call only.
class TextArgs {
 public:
  TextArgs() = default;
  TextArgs(std::initializer_list<std::string_view> list)
      : items_(list.begin()), count_(list.size()) {}
  TextArgs(std::span<const std::string_view> list) : items_(list.data()), count_(list.size()) {}
  TextArgs(const std::vector<std::string_view>& list)
      : items_(list.data()), count_(list.size()) {}

  size_t size() const { return count_; }
  // Argument i, or an empty view past the end.
  std::string_view operator[](size_t i) const { return i < count_ ? items_[i] : std::string_view{}; }

 private:
  const std::string_view* items_ = nullptr;
  size_t count_ = 0;
};

// Shows string `number` (1-599) of the caller's string set, falling back to
// DEFAULT.S and then to `builtin`. The built-in text is written like a string
// file line: a final '<' means no line break follows, otherwise one is added.
// Returns 0; the key awaited after a graphic string file that asks for one; or
// the result of the script a text of the form "!NAME ..." names.
int show_string(Context& context, int number, std::string_view builtin, TextArgs args = {});

// The text show_string would print for `number` (codes expanded), without
// printing it and without running scripts or graphic files. For prompts that
// are measured or printed another way.
std::string string_text(Context& context, int number, std::string_view builtin, TextArgs args = {});

// Runs the script a string names ("!NAME"); returns its result. The script
// engine registers itself at start-up; until then such a string shows nothing
// and show_string returns -1.
using StringScriptHook = int (*)(Context& context, std::string_view name);
void register_string_script_hook(StringScriptHook hook);

// The display-file entry points (display_file, show_text_file, show_menu_file,
// display_text, show_random_message) are in session/display_files.h.

}  // namespace tarq
