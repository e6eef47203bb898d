#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "session/context.h"

namespace tarq {

// One-line notices to a user: shown at once when the user is online,
// otherwise kept in the user's ONELINE file and shown at the next logon.

// Formats the notice (at most 511 characters) and delivers or keeps it.
// 0, or -1 when user <= 0 or the notice file cannot be written.
int send_notice(int user, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int send_notice_text(int user, std::string_view text);

// The longest text a caller may send in a notice.
inline constexpr size_t kNoticeTextMax = 70;

// A caller's text with every control byte (escapes, line breaks) and colour
// code (with its colour character) dropped, so it cannot paint or move another caller's screen.
std::string notice_safe_text(std::string_view text);

// A notice one caller writes to another, headed with the sender's handle;
// both made safe. As send_notice_text.
int send_caller_notice(std::string_view from, int to, std::string_view text);

// Asks for a user and a line of text and sends it as a notice.
void notice_dialogue(Context& context);

// Shows and deletes the caller's kept notices, then the queued messages.
void show_notices(Context& context);

// Deletes the notices kept for user n (an account being deleted).
void forget_user_notices(int user);

// The file that keeps user n's notices (Data folder).
std::string notice_file_path(int user);

}  // namespace tarq
