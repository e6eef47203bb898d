#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "messages/message_store.h"
#include "session/context.h"
#include "store/base_record.h"

namespace tarq {

// The message dialogues: how a message is shown, titles, posting and the
// reader. The rules they apply on plain records are in message_store.h. A
// base index of -1 means the mail store EMAIL.

// can_see_message for the caller's user record.
int can_see_message(const Context& context, int base, const BaseRecord& record);

// Prints the header block (title, date, origin, from, to, file, reply link)
// and, with `with_body`, the body.
void show_message_header(Context& context, int base, int position, const BaseRecord& record,
                         bool with_body);

// Asks for a title (at most 80 characters, blanks trimmed) into `title`,
// offering `default_title` or a random one. 1 with a title, 0 when none given.
int ask_title(Context& context, int base, std::string& title, std::string_view default_title = {});

// Picks a random line of RNDTITLE.n (Text folder, then Main) into `title`.
// 1 when one was picked, else 0.
int pick_random_title(int list, std::string& title);

// The posting dialogue on the current base: title, addressee and editor, then
// store_post, the caller's credits and the log line. Returns the new position, 0 when nothing was
// stored because the caller stopped (no title, aborted editor) or may not
// post, and -1 when the store refused the message.
int post_to_base(Context& context, std::string_view to_name, int to_user,
                 std::string_view default_title, uint32_t reply_to);

// Results of read_messages.
inline constexpr int kReaderPastEnd = 0;  // ran past the last message, or a read failed
inline constexpr int kReaderQuit = 1;
inline constexpr int kReaderBypass = 2;

// The message reader from `start` (1-based position) with its hot keys.
int read_messages(Context& context, int base, int start, bool personal_only);

// The `validate` command: nothing is held back for validation.
void validate_messages(Context& context);

// The T key downloads an attached file through services().attachment_download;
// while that is empty the reader says the download is not available.

}  // namespace tarq
