#pragma once

#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// Flags of input_line (bits).
enum : int {
  kInputUpper = 1,        // upper-case every character
  kInputDigits = 2,       // digits only; "-" allowed first
  kInputFileName = 4,     // a file name: no < > | " / \ : blank * ?, one "."; upper-case
  kInputWildcards = 8,    // like kInputFileName but "*" and "?" allowed
  kInputHidden = 16,      // echo "X" for every character
  kInputWordWrap = 32,    // typing past the end carries the last word to the next line
  kInputNoBar = 64,       // no inverse input bar
  kInputCapitalise = 128, // capitalise the first letter of each word
};

// Edits `text` (cut to `maximum` characters) until Enter; returns its length.
// With word wrap, a word carried over waits in the stuffed input, so the next
// input_line starts with it.
int input_line(Context& context, std::string& text, int maximum, int flags);
// The same starting from an empty text.
int input_line_empty(Context& context, std::string& text, int maximum, int flags);

// 1 yes, 0 no. `default_answer`: 1 Enter answers yes, 0 no, -1 Enter ignored.
int ask_yes_no(Context& context, int default_answer);

// A key of `allowed` (upper-case characters, may hold '\r'), upper-cased and
// echoed (Enter is not echoed). 0 when the session ended without a key.
int get_hotkey(Context& context, std::string_view allowed);
// get_hotkey for a full-screen display: kWindowResized (input.h) when the
// window changes size before a key comes, so the screen can be drawn again.
int get_screen_hotkey(Context& context, std::string_view allowed);

// Digits forming a number from 1 to `maximum` (ends by itself once no further
// digit fits), or one key of `allowed` typed first. `out` gets what was
// entered, at most size - 1 characters; returns its length. Enter alone gives
// 0 characters when `allowed` holds '\r'.
int get_number_or_key(Context& context, std::string_view allowed, int maximum, std::string& out,
                      int size);

}  // namespace tarq
