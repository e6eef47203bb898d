#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Quotes text as one word for /bin/sh: '...' with every ' written as '\''.
// Every placeholder filled from data a caller or remote peer influences (file
// names, handles, paths) goes through this before it reaches a command line.
// NUL bytes cannot be passed in an argument and are dropped.
std::string shell_quote(std::string_view text);

}  // namespace tarq
