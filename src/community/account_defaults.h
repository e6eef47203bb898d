#pragma once

#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// The caller's own account settings: video mode, expert mode, page breaks,
// password, auto-posts, the two macros, colours, editor, mail forwarding,
// security clearances, long-distance cost, file-list sorting and style, the
// time bank, the character set and the language. Every change is saved at
// once.
void account_defaults(Context& context);

// The seven colour roles of the caller, each chosen from the 36 heart colours
// (ANSI callers only).
void colour_setup(Context& context);

// What the caller's security level allows.
void security_clearances(Context& context);

// Changes the caller's password: the current one first, then the new one
// twice. True when the new password was stored.
bool change_password(Context& context);

// The page length an answer to "Page Breaks" gives; `keep` for an empty one.
int page_length_of(std::string_view answer, int keep);

// The names shown for a video mode and a file-listing style.
const char* video_mode_name(int mode);
const char* list_style_name(int style);

}  // namespace tarq
