#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Nicknames on the client side of IRC. Pure.

inline constexpr size_t kProposedNickMax = 15;
inline constexpr size_t kNicknameMax = 30;
// The shortest limit every server accepts; a refused name is cut to it.
inline constexpr size_t kSafeNickLength = 9;
// Names the client tries on its own during registration before it gives up.
inline constexpr int kNickAttemptsMax = 6;

// The nickname offered for a handle: its letters, digits and "_-[]{}" in
// order, at most 15; "tarquser" when none remain.
std::string propose_nickname(std::string_view handle);

// Whether a server following the IRC rules takes `nick`: 1 to 30
// characters, the first a letter or one of "[]\`_^{|}", the rest also
// digits and "-".
bool valid_nickname(std::string_view nick);

// The name to try after the server refused `nick` during registration,
// attempt 1, 2, ... (bounded by the caller). 433 (in use): "_" appended
// while the name is shorter than `limit`, otherwise its last character
// replaced by the attempt's digit. 432 (erroneous): its valid characters,
// cut to `limit`, or "tarquser" when they make no valid name, and then the
// 433 rule. Every result is a valid name of at most `limit` characters and
// differs from `nick`.
std::string next_nickname(std::string_view nick, int reply, int attempt, size_t limit = kSafeNickLength);

}  // namespace tarq
