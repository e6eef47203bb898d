#pragma once

#include <string>
#include <string_view>

namespace tarq {

struct Context;

// Shows text line by line with put_text_unless_aborted, stopping when output
// is aborted. With level_rule, a line "!NNN..." is shown (without the four
// characters) only to users whose security level is at least NNN. A Ctrl-Z
// ends the text.
void display_text(Context& context, std::string_view text, bool level_rule);

// Shows a file: .ANS, .RIP and .QXG are sent raw up to the first Ctrl-Z,
// anything else through display_text with the level rule. 1 when shown, 0
// when the file cannot be read.
int display_file(Context& context, const std::string& path);

// display_file of `name` found (ignoring case) in the Text path, then Main.
// Names typed by callers must be reduced with bare_file_name first.
int show_text_file(Context& context, std::string_view name);

// The menu or screen `name` in the first extension the caller's video mode
// allows (Text path, then Main), shown with page pauses suppressed. 1 when a
// file was shown, 0 when none exists.
int show_menu_file(Context& context, std::string_view name);

// One random entry of RANDOM.CFG (Main path, then Text) in the Base colour.
void show_random_message(Context& context);

}  // namespace tarq
