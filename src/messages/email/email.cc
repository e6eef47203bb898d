#include "messages/email/email.h"

#include <fcntl.h>

#include <atomic>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/email/email_index.h"
#include "messages/email/email_internal.h"
#include "messages/email/email_lists.h"
#include "messages/email/email_store.h"
#include "messages/message_view.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr int kForwardHops = 4;
constexpr int kCarbonCopies = 10;
constexpr size_t kEmailAddresseeMax = 63;
constexpr size_t kAttachmentNameMax = 63;
constexpr int kAttachmentTries = 999;

// The address book choice of the sending dialogue: the chosen name, or "".
std::string choose_from_address_book(Context& c) {
  std::vector<AddressEntry> book = load_address_book(c.user.number);
  if (book.empty()) {
    put_text(c, "\0036Your address book is empty.\0030\n");
    return {};
  }
  const std::string count = std::to_string(book.size());
  for (;;) {
    set_heart_color(c, c.user.colors[kColorBase]);
    for (size_t i = 0; i < book.size(); ++i) {
      put_textf(c, "  %2d. %-30s %s\n", static_cast<int>(i + 1), book[i].name.c_str(), book[i].note.c_str());
    }
    show_string(c, 431, "%pSelect (1-%s) Q)uit ?)List: <", {count});
    std::string answer;
    get_number_or_key(c, "Q?\r", static_cast<int>(book.size()), answer, 8);
    if (answer == "?") continue;
    const int n = parse_int(answer);
    if (n < 1 || n > static_cast<int>(book.size())) return {};
    return book[static_cast<size_t>(n - 1)].name;
  }
}

// Step 8 of sending: asks for and stores an attachment into the template.
void offer_attachment(Context& c, int to_user, BaseRecord& templ) {
  const Config& conf = cfg();
  const int needed = to_user == 1 ? conf.EmailSysopAttach : conf.EmailOtherAttach;
  if (c.user.security_level < needed) return;
  show_string(c, 210, "%pAttach a file to this email?<");
  if (ask_yes_no(c, 0) != 1) return;
  auto receive = services().attachment_receiver;
  if (receive == nullptr) {
    put_text(c, "\0036File attachments are not available.\0030\n");
    return;
  }
  const std::string folder = join_path(conf.Temp, format("NODE%d", c.channel));
  make_folders(folder);
  const std::string received = receive(c, folder);
  if (received.empty()) return;
  const std::string stored = store_attachment(received);
  if (stored.empty()) {
    show_string(c, 212, "\0036File not found.");
    return;
  }
  templ.file_name = stored;
  const int64_t size = file_length(email_detail::upload_path(stored));
  templ.file_size = size > 0 ? static_cast<uint32_t>(size) : 0;
}

}  // namespace

namespace email_detail {

BaseRecord email_template(const Context& context) {
  BaseRecord t;
  t.flags = kRecordPrivate;
  t.from_name = context.user.handle;
  t.from_user = context.user.number;
  return t;
}

bool compose_email(Context& c, BaseRecord& templ, std::string_view default_title, std::string_view quote,
                   std::string& body) {
  std::string title;
  if (ask_title(c, -1, title, default_title) != 1 || title.empty()) return false;
  templ.title = cut(title, kTitleWidth);
  TextLines lines;
  if (!quote.empty()) {
    show_string(c, 206, "%pQuote from previous text?<");
    if (ask_yes_no(c, 0) == 1) quote_text(c, quote, lines, kEditorLineLimit);
  }
  if (edit_text(c, templ.title, lines, kEditorLineLimit) != 1 || lines.empty()) {
    put_text(c, "\0036Aborted.\0030\n");
    return false;
  }
  body = join_lines(lines);
  return true;
}

std::string upload_path(std::string_view file_name) { return join_path(cfg().Upload, bare_file_name(file_name)); }

}  // namespace email_detail


int resolve_addressee(Context& c, std::string_view text, UserRecord& out) {
  UserRecord rec;
  const int first = find_user(text);
  if (first <= 0 || load_user(first, rec) != 0 || rec.handle.empty()) {
    show_string(c, 4, "\n\0036Unknown user.");
    return 0;
  }
  // A loop of forwardings ends after the last hop with whoever it reached.
  for (int hop = 0; hop < kForwardHops; ++hop) {
    if (trim(rec.forward_to).empty()) break;
    const int next = find_user(rec.forward_to);
    UserRecord target;
    if (next <= 0 || next == rec.number || load_user(next, target) != 0 || target.handle.empty()) break;
    show_string(c, 209, "\0031Mail forwarded.");
    rec = std::move(target);
  }
  const Config& conf = cfg();
  if (rec.number != 1 && c.user.security_level < conf.EmailOthers && !equals_nocase(rec.handle, conf.SysOp)) {
    put_text(c, "\0036You may only send email to the SysOp.\0030\n");
    return 0;
  }
  out = std::move(rec);
  return out.number;
}

int store_email(Context& c, const UserRecord& to, const BaseRecord& templ, std::string_view body) {
  const int position = store_email(c.user, to, templ, body);
  if (position < 0) {
    put_textf(c, "\0036The email to %s could not be stored; it was not sent.\0030\n", to.handle.c_str());
    log_line(c.channel, "Email from %s to %s could not be stored", c.user.handle.c_str(), to.handle.c_str());
    return -1;
  }
  show_string(c, 214, "\0035Sent to <");
  put_textf(c, "%s.\n", to.handle.c_str());
  const int channel = find_user_channel(to.number);
  if (channel >= 0 && channel != c.channel) {
    show_string(c, 215, "\0036(%s is online, and has been notified.)", {to.handle});
    post_message(channel, kMessageNotice, 0, "\0036You just received email from %s.\0030", c.user.handle.c_str());
  }
  return position;
}

bool send_email(Context& c, std::string_view to, std::string_view title, std::string_view quote) {
  set_activity(c, "Sending Email");
  std::string addressee;
  if (!trim(to).empty()) {
    addressee = cut(trim(to), kEmailAddresseeMax + 1);
  } else {
    newline(c);
    show_string(c, 14, "  %pA. Address Book\n  %pL. Local User\n  %pQ. Quit\n\n%pSelect: <");
    const int key = get_hotkey(c, "ALQ\r");
    if (key == 'A') {
      addressee = choose_from_address_book(c);
    } else if (key == 'L') {
      show_string(c, 15, "%pEnter user name or number.");
      put_text(c, ": ");
      std::string typed;
      input_line_empty(c, typed, 40, kInputCapitalise);
      addressee = std::string(trim(typed));
    }
    if (addressee.empty()) return false;
  }

  UserRecord target;
  if (resolve_addressee(c, addressee, target) <= 0) return false;
  BaseRecord templ = email_detail::email_template(c);
  put_textf(c, "\0031To: \0032%s\0030\n", target.handle.c_str());
  std::string body;
  if (!email_detail::compose_email(c, templ, title, quote, body)) return false;
  offer_attachment(c, target.number, templ);

  show_string(c, 213, "\0037Saving email...<");
  newline(c);
  if (store_email(c, target, templ, body) < 0) {
    // The mail was not stored, so its attachment belongs to nobody.
    if (!templ.file_name.empty()) file_delete(email_detail::upload_path(templ.file_name));
    return false;
  }

  if (c.user.security_level >= cfg().CarbonCopy) {
    show_string(c, 208, "%pSend carbon-copies?<");
    if (ask_yes_no(c, 0) == 1) {
      BaseRecord copy = templ;
      copy.file_name.clear();
      copy.file_size = 0;
      for (int i = 0; i < kCarbonCopies; ++i) {
        put_text(c, "CC to (Enter to finish): ");
        std::string typed;
        input_line_empty(c, typed, 40, kInputCapitalise);
        if (trim(typed).empty()) break;
        UserRecord cc;
        if (resolve_addressee(c, trim(typed), cc) > 0) store_email(c, cc, copy, body);
      }
    }
  }

  c.user.emails_sent += 1;
  stats_count(kStatEmails);
  save_session_user(c);
  log_line(c.channel, "%s sent email to %s", c.user.handle.c_str(), target.handle.c_str());
  return true;
}

void check_new_mail(Context& c, bool offer) {
  show_string(c, 285, "\0037Scanning email...<");
  const int n = count_unread_email(c.user.number);
  newline(c);
  if (n == 0) {
    show_string(c, 288, "\0036No new mail.\n");
    return;
  }
  show_string(c, 286, "\0036You have %s new mail waiting.", {std::to_string(n)});
  if (!offer) return;
  show_string(c, 287, "\n%pRead your mail now?<");
  if (ask_yes_no(c, 1) != 1) return;
  stuff_input(c, "N");
  read_email(c, kEmailToCaller);
}

namespace {

// The feedback recipient: the configured entry the caller picks, or the SysOp
// user (user 1 when there is none) on a board without entries. 0 when the
// caller picked none; -1, after saying so, when the recipient is no user.
int choose_feedback_recipient(Context& c, bool must_pick) {
  const Config& conf = cfg();
  int recipient = 0;
  if (conf.FeedbackTargets.empty()) {
    recipient = conf.SysOp.empty() ? 0 : find_user(conf.SysOp);
    if (recipient <= 0) recipient = 1;
  } else {
    const int count = static_cast<int>(conf.FeedbackTargets.size());
    do {
      set_heart_color(c, c.user.colors[kColorBase]);
      for (int i = 0; i < count; ++i) put_textf(c, "  %d. %s\n", i + 1, conf.FeedbackTargets[i].Name.c_str());
      show_string(c, 269, "%pFeedback: (1-%s) Q)uit: <", {std::to_string(count)});
      std::string answer;
      get_number_or_key(c, "Q\r", count, answer, 8);
      const int n = parse_int(answer);
      if (n >= 1 && n <= count) recipient = conf.FeedbackTargets[static_cast<size_t>(n - 1)].User;
    } while (recipient == 0 && must_pick && !c.hung_up);
    if (recipient == 0) return 0;
  }
  UserRecord target;
  if (recipient <= 0 || load_user(recipient, target) != 0 || target.handle.empty()) {
    put_text(c, "\0036Feedback cannot be sent: the recipient is not a user.\0030\n");
    return -1;
  }
  return recipient;
}

}  // namespace

void send_feedback(Context& c) {
  const int recipient = choose_feedback_recipient(c, false);
  if (recipient > 0) send_email(c, std::to_string(recipient));
}

void send_forced_feedback(Context& c) {
  const int recipient = choose_feedback_recipient(c, true);
  if (recipient <= 0) return;
  // Enter at the title takes the offered one; an aborted or empty text asks
  // again. A recipient this caller may not write to ends it (nothing to redo).
  UserRecord target;
  if (resolve_addressee(c, std::to_string(recipient), target) <= 0) return;
  while (!c.hung_up && !send_email(c, std::to_string(recipient), kNewUserFeedbackTitle)) {
    show_string(c, 397, "\n\0036You must leave feedback to the sysop.\n");
  }
}

std::string claim_attachment_name(const std::string& folder, std::string_view file_name) {
  const std::string base = cut(bare_file_name(file_name), kAttachmentNameMax + 1);
  if (base.empty()) return {};
  for (int i = 0; i <= kAttachmentTries; ++i) {
    const std::string name = i == 0 ? base : cut(format("%d_%s", i, base.c_str()), kAttachmentNameMax + 1);
    const std::string path = join_path(folder, name);
    // Another case of the same name counts as taken: files are found ignoring case.
    if (resolve_case(path)) continue;
    UniqueFd fd = open_fd(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd.valid()) return name;
  }
  return {};
}

std::string store_attachment(const std::string& received_path) {
  const std::string folder = cfg().Upload;
  if (folder.empty() || !make_folders(folder)) return {};
  const std::string name = claim_attachment_name(folder, bare_file_name(received_path));
  if (name.empty()) return {};
  const std::string path = join_path(folder, name);
  // Replaces only the empty file this call created for the claim.
  if (file_replace(received_path, path) != 0) {
    file_delete(path);
    return {};
  }
  return name;
}

}  // namespace tarq
