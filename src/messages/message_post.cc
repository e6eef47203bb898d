#include <cstdio>

#include "community/notices.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/log.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/message_view.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "session/text_codes.h"
#include "store/record_store.h"
#include "users/user_db.h"
#include "users/user_sessions.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

// At most n bytes of text (fields are cut to fit, never refused).
std::string first_chars(std::string_view text, size_t n) { return std::string(text.substr(0, n)); }

constexpr int kMessageLineLimit = kEditorLineLimit;  // 200
constexpr size_t kAddresseeMax = kNameWidth - 1;     // 40
constexpr size_t kTaglineWidth = 80;

// Appends the base's tagline file (Text folder, then Main) while lines remain.
void append_tagline(const BaseDef& def, TextLines& lines) {
  if (def.Tagline.empty() || def.Tagline == "0") return;
  const Config& conf = cfg();
  auto path = find_file(def.Tagline, {conf.Text, conf.Main});
  if (!path) return;
  auto content = read_whole_file(*path);
  if (!content) return;
  std::string_view rest = *content;
  while (!rest.empty() && lines.size() < static_cast<size_t>(kMessageLineLimit)) {
    size_t end = rest.find('\n');
    lines.push_back(first_chars(trim_right(rest.substr(0, end)), kTaglineWidth));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

// Step 5: "To: [All] ", a user's handle as stored, or the text as typed.
void ask_addressee(Context& context, BaseRecord& rec) {
  put_text(context, expand_codes(context, "%p", {}));
  put_text(context, "To: [All] ");
  std::string answer;
  input_line_empty(context, answer, static_cast<int>(kAddresseeMax), kInputCapitalise);
  std::string_view name = trim(answer);
  if (name.empty() || equals_nocase(name, "ALL")) {
    rec.to_name = "All";
    return;
  }
  int number = find_user(name);
  UserRecord user;
  if (number > 0 && load_user(number, user) == 0 && !user.handle.empty()) {
    rec.to_name = first_chars(user.handle, kAddresseeMax);
    rec.to_user = number;
  } else {
    rec.to_name = first_chars(name, kAddresseeMax);
  }
}

}  // namespace

int post_to_base(Context& context, std::string_view to_name, int to_user,
                 std::string_view default_title, uint32_t reply_to) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  const int base = context.current_base;
  if (base < 0 || static_cast<size_t>(base) >= conf.Bases.size() ||
      base_topic_type(base, conf) != 'M') {
    put_text(context, "\0036Select a message base first.\0030\n");
    return 0;
  }
  const BaseDef& def = conf.Bases[static_cast<size_t>(base)];
  if (!can_write_base(base, access_facts(context.user), conf)) {
    show_string(context, 218, "\n\0036You're not allowed to post here.");
    return 0;
  }

  BaseRecord rec;
  newline(context);
  show_string(context, 194, "%pPost On <");
  put_textf(context, "%s\n", def.Name.c_str());
  if (!ask_title(context, base, rec.title, default_title)) return 0;

  if (!trim(to_name).empty()) {
    rec.to_name = first_chars(trim(to_name), kAddresseeMax);
    rec.to_user = to_user;
  } else {
    ask_addressee(context, rec);
  }

  TextLines lines;
  if (reply_to != 0) {
    BaseRecord answered;
    int pos = db_find(def.File, reply_to);
    if (pos > 0 && db_read(def.File, pos, answered) == 0) {
      show_string(context, 206, "%pQuote from previous text?<");
      if (ask_yes_no(context, 0)) quote_text(context, db_body(def.File, answered), lines, kMessageLineLimit);
    }
  }
  if (!edit_text(context, rec.title, lines, kMessageLineLimit) || lines.empty()) {
    put_text(context, "\0036Aborted.\0030\n");
    return 0;
  }
  append_tagline(def, lines);

  const std::string& handle = context.user.handle;
  switch (def.NameUsed) {
    case 1:
      rec.from_name = first_chars(context.user.real_name, kAddresseeMax);
      rec.from_user = context.user.number;
      break;
    case 2:
      rec.from_name = "Anonymous";
      rec.from_user = 0;
      break;
    default:
      rec.from_name = first_chars(handle, kAddresseeMax);
      rec.from_user = context.user.number;
      break;
  }
  rec.reply_to = reply_to;
  if (def.Private != 0) rec.flags |= kRecordPrivate;

  show_string(context, 219, "\n\0037Saving...<");
  int position = db_append(def.File, rec, join_lines(lines));
  lines.clear();
  newline(context);
  if (position < 0) {
    // Nothing was stored: no credits, no notice, no "posted" line.
    put_text(context, "\0036Your message could not be saved.\0030\n");
    log_line(context.channel, "%s could not post on %s: the store refused the message",
             handle.c_str(), def.Name.c_str());
    return -1;
  }
  show_string(context, 220, "\0037Posted On <");
  put_textf(context, "%s.\n", def.Name.c_str());

  context.user.posts += 1;
  stats_count(kStatPosts);
  if (conf.CreditsPerPost > 0) {
    context.user.credits += conf.CreditsPerPost;
    std::string amount = std::to_string(conf.CreditsPerPost);
    show_string(context, 221, "\0036(You just received %s credits.)", {amount});
  }
  save_session_user(context);

  if (rec.to_user > 0 && rec.to_user != context.user.number) {
    // An anonymous post keeps its poster's name out of the notice too.
    const std::string& shown = def.NameUsed == 2 ? rec.from_name : handle;
    send_notice(rec.to_user, "\0036%s posted a message to you on %s.\0030", shown.c_str(),
                def.Name.c_str());
  }
  log_line(context.channel, "%s posted #%d on %s", handle.c_str(), position, def.Name.c_str());
  return position;
}

}  // namespace tarq
