#include <algorithm>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "messages/email/email.h"
#include "messages/email/email_internal.h"
#include "messages/email/email_lists.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "users/user_db.h"

namespace tarq {

namespace {

// Shows the nine lists and reads a choice: the list number, or 0.
int choose_list(Context& c, bool maintaining) {
  bool any = false;
  for (int k = 1; k <= kMailListCount; ++k) {
    set_heart_color(c, c.user.colors[kColorBase]);
    put_textf(c, "  %d. ", k);
    MailList list;
    if (load_mail_list(c.user.number, k, list)) {
      any = true;
      put_textf(c, "%s\n", list.description.c_str());
    } else {
      show_string(c, 167, "%b<Not Defined Yet>");
    }
  }
  if (!any && !maintaining) {
    show_string(c, 165, "\0036No Lists. Make a List First.");
    return 0;
  }
  show_string(c, 166, "\n%pSelect List Number, or Q)uit: <");
  std::string answer;
  get_number_or_key(c, "Q\r", kMailListCount, answer, 4);
  const int n = parse_int(answer);
  return n >= 1 && n <= kMailListCount ? n : 0;
}

void send_to_list(Context& c) {
  const int k = choose_list(c, false);
  if (k == 0) return;
  MailList list;
  std::vector<std::string> names;
  if (load_mail_list(c.user.number, k, list)) names = mail_list_names(list);
  if (names.empty()) {
    show_string(c, 207, "\0036Multi-Mail list file not found.");
    return;
  }
  BaseRecord templ = email_detail::email_template(c);
  std::string body;
  if (!email_detail::compose_email(c, templ, {}, {}, body)) return;
  // Names that are no user are passed over; the others pass the same rules
  // as a single mail: forwarding and who the caller may write to. Each user
  // gets one copy, however often the list (or its forwardings) names them.
  std::vector<int> sent;
  for (const std::string& name : names) {
    UserRecord to;
    if (find_user(name) <= 0 || resolve_addressee(c, name, to) <= 0) continue;
    if (std::find(sent.begin(), sent.end(), to.number) != sent.end()) continue;
    sent.push_back(to.number);
    store_email(c, to, templ, body);
  }
}

bool save_or_tell(Context& c, int k, const MailList& list) {
  if (save_mail_list(c.user.number, k, list) == 0) return true;
  put_text(c, "\n\0036The list could not be saved.\0030\n");
  return false;
}

void add_to_list(Context& c, int k, MailList& list) {
  put_text(c, "User: ");
  std::string typed;
  input_line_empty(c, typed, 40, kInputCapitalise);
  const std::string_view text = trim(typed);
  if (text.empty()) return;
  UserRecord final_user;
  if (resolve_addressee(c, text, final_user) <= 0) return;
  // The list keeps the user that was named; forwarding is followed at sending.
  UserRecord named;
  if (load_user(find_user(text), named) != 0) return;
  if (!storable_name(named.handle)) {
    put_text(c, "\n\0036That handle cannot be kept in a list.\0030\n");
    return;
  }
  for (const std::string& name : list.names) {
    if (find_user(name) == named.number) {
      put_textf(c, "\n\0036%s is already on the list.\0030\n", named.handle.c_str());
      return;
    }
  }
  show_string(c, 172, "\n%bAdding %s<", {named.handle});
  newline(c);
  list.names.push_back(named.handle);
  if (!save_or_tell(c, k, list)) list.names.pop_back();
}

void maintain_list(Context& c) {
  const int k = choose_list(c, true);
  if (k == 0) return;
  MailList list;
  if (!load_mail_list(c.user.number, k, list)) {
    show_string(c, 168, "\n%pEnter description for new list file.\n:<");
    std::string description;
    input_line_empty(c, description, static_cast<int>(kMailListDescriptionMax), 0);
    if (trim(description).empty()) return;
    list.description = std::string(trim(description));
    if (!save_or_tell(c, k, list)) return;
  }
  for (;;) {
    show_string(c, 169, "\n%bDescription: <");
    put_textf(c, "%s\n", list.description.c_str());
    show_string(c, 170, "\n%pL)ist A)dd D)elete C)lear Entire List Q)uit: <");
    const int key = get_hotkey(c, "LADCQ\r");
    newline(c);
    const std::vector<std::string> names = mail_list_names(list);
    if (key == 'L') {
      for (size_t i = 0; i < names.size(); ++i) put_textf(c, "  %2d. %s\n", static_cast<int>(i + 1), names[i].c_str());
    } else if (key == 'A' && list.names.size() < kMailListNamesUsed) {
      add_to_list(c, k, list);
    } else if (key == 'D') {
      put_text(c, "Delete #: ");
      std::string typed;
      input_line_empty(c, typed, 3, kInputDigits);
      const int n = parse_int(typed);
      if (n >= 1 && n <= static_cast<int>(names.size())) {
        MailList changed = list;
        changed.names.erase(changed.names.begin() + (n - 1));
        if (save_or_tell(c, k, changed)) list = std::move(changed);
      }
    } else if (key == 'C') {
      show_string(c, 171, "%pClear List?<");
      if (ask_yes_no(c, 0) == 1) {
        MailList changed = list;
        changed.names.clear();
        if (save_or_tell(c, k, changed)) list = std::move(changed);
      }
    } else {
      return;
    }
  }
}

}  // namespace

void quick_mail(Context& c) {
  if (c.user.security_level < cfg().MultiMail) {
    put_text(c, "\0036Multi-mail is not available at your security level.\0030\n");
    return;
  }
  for (;;) {
    show_string(c, 164, "\n%pMulti-Mail: S)end multi-mail L)ist maintenance Q)uit: <");
    const int key = get_hotkey(c, "SLQ\r");
    newline(c);
    if (key == 'S') {
      send_to_list(c);
    } else if (key == 'L') {
      maintain_list(c);
    } else {
      return;
    }
  }
}

}  // namespace tarq
