#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "session/show_string.h"

namespace tarq {

struct Context;

// Room for an expanded text, its NUL included.
inline constexpr size_t kExpandBufferSize = 4096;
// The most %s arguments a text takes.
inline constexpr int kMaxTextArgs = 8;

// The heart code (Ctrl-C and its colour character) for colour 0-35; any other
// value gives colour 0.
std::string heart_code(int color);
// The heart code of the caller's base colour (their first colour setting).
std::string base_color(const Context& context);

// How many %s codes expand_codes fills in text (%%s and %subtopic are not
// arguments), at most kMaxTextArgs.
int count_text_args(std::string_view text);

// Expands the %-codes of text for the session: %handle, %ftopic, %fsubtopic,
// %fb, %topic, %subtopic, %tl, %b, %p, %l, %h, %s (the next argument; nothing
// once they are used up or past the eighth) and %%. Any other '%' stays as it
// is. The result holds at most size - 1 characters.
std::string expand_codes(Context& context, std::string_view text, TextArgs args,
                         size_t size = kExpandBufferSize);

}  // namespace tarq
