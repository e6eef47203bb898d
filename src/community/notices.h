#pragma once

#include <string_view>

#include "session/context.h"

namespace tarq {

// One-line notices to a user: shown at once when the user is online,
// otherwise kept in the user's ONELINE file and shown at the next logon.

// Formats the notice (at most 511 characters) and delivers or keeps it.
// 0, or -1 when user <= 0 or the notice file cannot be written.
int send_notice(int user, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int send_notice_text(int user, std::string_view text);

// Shows and deletes the caller's kept notices, then the queued messages.
void show_notices(Context& context);

// Deletes the notices kept for user n (an account being deleted).
void forget_user_notices(int user);

// The file that keeps user n's notices (Data folder).
std::string notice_file_path(int user);

}  // namespace tarq
