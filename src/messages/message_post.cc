#include <cstdio>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/message_store.h"
#include "messages/message_view.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "session/text_codes.h"
#include "store/record_store.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

static_assert(kPostLineLimit == kEditorLineLimit, "the editor fills what a post holds");

// At most n bytes of text (fields are cut to fit, never refused).

constexpr int kMessageLineLimit = kEditorLineLimit;  // 200

// Step 5: "To: [All] ", a user's handle as stored, or the text as typed.
void ask_addressee(Context& context, PostFields& post) {
  put_text(context, expand_codes(context, "%p", {}));
  put_text(context, "To: [All] ");
  std::string answer;
  input_line_empty(context, answer, static_cast<int>(kAddresseeMax), kInputCapitalise);
  std::string_view name = trim(answer);
  if (name.empty() || equals_nocase(name, "ALL")) {
    post.to_name = "All";
    return;
  }
  int number = find_user(name);
  UserRecord user;
  if (number > 0 && load_user(number, user) == 0 && !user.handle.empty()) {
    post.to_name = clip(user.handle, kAddresseeMax);
    post.to_user = number;
  } else {
    post.to_name = clip(name, kAddresseeMax);
  }
}

// The addressee in a private base, where only sender and addressee read a
// message: a user, asked until one is named. "All" (or a name that is no
// user) would leave the message to nobody but its poster and the sysop.
// False when the caller gave no name.
bool ask_private_addressee(Context& context, PostFields& post) {
  for (;;) {
    put_text(context, expand_codes(context, "%p", {}));
    put_text(context, "To: ");
    std::string answer;
    input_line_empty(context, answer, static_cast<int>(kAddresseeMax), kInputCapitalise);
    std::string_view name = trim(answer);
    if (name.empty() || context.hung_up) return false;
    if (equals_nocase(name, "ALL")) {
      put_text(context, "\0036This base is private: address the message to one user.\0030\n");
      continue;
    }
    int number = find_user(name);
    UserRecord user;
    if (number > 0 && load_user(number, user) == 0 && !user.handle.empty()) {
      post.to_name = clip(user.handle, kAddresseeMax);
      post.to_user = number;
      return true;
    }
    show_string(context, 4, "\n\0036Unknown user.");
  }
}

}  // namespace

int post_to_base(Context& context, std::string_view to_name, int to_user,
                 std::string_view default_title, uint32_t reply_to) {
  const int base = context.place.current_base;
  switch (may_post(context.user, base)) {
    case PostStatus::kStored:
      break;
    case PostStatus::kNotAllowed:
      show_string(context, 218, "\n\0036You're not allowed to post here.");
      return 0;
    default:
      put_text(context, "\0036Select a message base first.\0030\n");
      return 0;
  }
  // may_post found the base in the live configuration; this copy keeps its
  // definition while the caller types.
  const std::string name = cfg().Bases[static_cast<size_t>(base)].Name;
  const std::string file = cfg().Bases[static_cast<size_t>(base)].File;
  const bool private_base = cfg().Bases[static_cast<size_t>(base)].Private != 0;

  PostFields post;
  post.reply_to = reply_to;
  newline(context);
  show_string(context, 194, "%pPost On <");
  put_textf(context, "%s\n", name.c_str());
  if (!ask_title(context, base, post.title, default_title)) return 0;

  if (!trim(to_name).empty()) {
    post.to_name = clip(trim(to_name), kAddresseeMax);
    post.to_user = to_user;
  } else if (private_base) {
    if (!ask_private_addressee(context, post)) return 0;
  } else {
    ask_addressee(context, post);
  }

  TextLines& lines = post.lines;
  if (reply_to != 0) {
    BaseRecord answered;
    int pos = db_find(file, reply_to);
    if (pos > 0 && db_read(file, pos, answered) == 0) {
      show_string(context, 206, "%pQuote from previous text?<");
      if (ask_yes_no(context, 0)) quote_text(context, db_body(file, answered), lines, kMessageLineLimit);
    }
  }
  if (!edit_text(context, post.title, lines, kMessageLineLimit) || lines.empty()) {
    put_text(context, "\0036Aborted.\0030\n");
    return 0;
  }

  const std::string& handle = context.user.handle;
  show_string(context, 219, "\n\0037Saving...<");
  const PostResult stored = store_post(context.user, base, post);
  lines.clear();
  newline(context);
  if (stored.status != PostStatus::kStored) {
    // Nothing was stored: no credits, no notice, no "posted" line.
    put_text(context, "\0036Your message could not be saved.\0030\n");
    log_line(context.channel, "%s could not post on %s: the store refused the message",
             handle.c_str(), name.c_str());
    return -1;
  }
  show_string(context, 220, "\0037Posted On <");
  put_textf(context, "%s.\n", name.c_str());

  const int credits = count_post(context.user);
  stats_count(kStatPosts);
  if (credits > 0) show_string(context, 221, "\0036(You just received %s credits.)", {std::to_string(credits)});
  save_session_user(context);

  log_line(context.channel, "%s posted #%d on %s", handle.c_str(), stored.position, name.c_str());
  return stored.position;
}

}  // namespace tarq
