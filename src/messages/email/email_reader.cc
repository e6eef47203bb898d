#include <string>
#include <vector>

#include "community/notices.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/email/email.h"
#include "messages/email/email_index.h"
#include "messages/email/email_internal.h"
#include "messages/email/email_lists.h"
#include "messages/message_view.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "store/record_store.h"

namespace tarq {

namespace {

struct Filter {
  int mode = kEmailToCaller;
  char choice = 'N';
  std::string search;
};

bool selected(const Context& c, const Filter& f, const BaseRecord& rec) {
  if (rec.flags & kRecordDeleted) return false;
  if (f.mode == kEmailToCaller && rec.to_user != c.user.number) return false;
  if (f.mode == kEmailFromCaller && rec.from_user != c.user.number) return false;
  if (f.choice == 'N' && f.mode != kEmailAll && (rec.flags & kRecordRead)) return false;
  if (f.choice == 'L' && rec.network != 0) return false;
  if (f.choice == 'S' || f.choice == 'E') {
    const std::string& name = f.mode == kEmailFromCaller ? rec.to_name : rec.from_name;
    if (find_nocase(rec.title, f.search) != std::string::npos || find_nocase(name, f.search) != std::string::npos) {
      return true;
    }
    return f.choice == 'E' && find_nocase(db_body(kEmailStore, rec), f.search) != std::string::npos;
  }
  return true;
}

// Marks the caller's own mail read the first time it is shown and tells the
// sender, unless the caller wrote it.
void mark_read(Context& c, BaseRecord& rec) {
  bool newly = false;
  email_update(rec.number, [&](BaseRecord& r) {
    if (r.flags & kRecordRead) return false;
    r.flags |= kRecordRead;
    newly = true;
    return true;
  });
  rec.flags |= kRecordRead;
  if (newly && rec.from_user > 0 && rec.from_user != c.user.number) {
    send_notice(rec.from_user, "\0035%s read your email \"%s\".\0030", c.user.handle.c_str(), rec.title.c_str());
  }
}

void set_deleted(uint32_t number) {
  email_update(number, [](BaseRecord& r) {
    if (r.flags & kRecordDeleted) return false;
    r.flags |= kRecordDeleted;
    return true;
  });
}

// True when the mail was marked deleted; false when the caller may not.
bool delete_email(Context& c, BaseRecord& rec) {
  const bool addressee = rec.to_user == c.user.number;
  if (!addressee && rec.from_user != c.user.number && !is_sysop(c.user)) return false;
  if (addressee && !rec.file_name.empty()) {
    show_string(c, 182, "%pDelete Attached File?<");
    if (ask_yes_no(c, 1) == 1) {
      file_delete(email_detail::upload_path(rec.file_name));
      email_update(rec.number, [](BaseRecord& r) {
        r.file_name.clear();
        return true;
      });
      rec.file_name.clear();
    }
  }
  set_deleted(rec.number);
  rec.flags |= kRecordDeleted;
  show_string(c, 181, "\0037Marked for Deletion.");
  return true;
}

void add_sender_to_book(Context& c, const BaseRecord& rec) {
  if (load_address_book(c.user.number).size() >= kAddressBookMax) {
    show_string(c, 429, "\nAddress Book Full.");
    return;
  }
  show_string(c, 430, "\n%pName/Note: <");
  std::string note;
  input_line_empty(c, note, 40, 0);
  switch (add_address_entry(c.user.number, rec.from_name, note)) {
    case kAddressBookFull:
      show_string(c, 429, "\nAddress Book Full.");
      break;
    case kAddressBadName:
      put_text(c, "\n\0036That name cannot be kept in an address book.\0030\n");
      break;
    case kAddressWriteFailed:
      put_text(c, "\n\0036The address book could not be written.\0030\n");
      break;
    default:
      break;
  }
}

// C: every mail of the store from that sender to the caller.
void delete_all_from(Context& c, const BaseRecord& rec) {
  std::vector<uint32_t> numbers;
  for_each_email([&](int, const BaseRecord& r) {
    if (r.from_user == rec.from_user && r.to_user == c.user.number && !(r.flags & kRecordDeleted)) {
      numbers.push_back(r.number);
    }
  });
  for (uint32_t n : numbers) set_deleted(n);
}

void extract_to_file(Context& c, const BaseRecord& rec) {
  put_text(c, "Extract to file: ");
  std::string typed;
  input_line_empty(c, typed, 70, 0);
  // A caller-typed name stays inside the Main folder.
  const std::string name = bare_file_name(trim(typed));
  if (name.empty()) return;
  const std::string text = format("Title: %s\r\nFrom: %s\r\nTo: %s\r\n\r\n", rec.title.c_str(), rec.from_name.c_str(),
                                  rec.to_name.c_str()) +
                           db_body(kEmailStore, rec) + "\r\n";
  if (append_file(join_path(cfg().Main, name), text) != 0) put_text(c, "\n\0036Could not write the file.\0030\n");
}

std::string reply_title(const std::string& title) {
  if (starts_with_nocase(title, "Re:")) return cut(title, kTitleWidth);
  return format("Re: %.76s", title.c_str());
}

}  // namespace

void read_email(Context& c, int mode) {
  const bool staff = is_sysop(c.user);
  if (mode == kEmailAll && !staff) return;
  set_activity(c, "Reading Email");

  Filter f;
  f.mode = mode;
  show_string(c, 173, "%pEmail - A)ll N)ew S)earch E)xtended Search L)ocal Q)uit: <");
  const int key = get_hotkey(c, "ANSELQ\r");
  if (key == 0 || key == 'Q') return;
  f.choice = key == '\r' ? 'N' : static_cast<char>(key);
  if (f.choice == 'S' || f.choice == 'E') {
    show_string(c, 174, "\n%pSearch: <");
    input_line_empty(c, f.search, 40, 0);
    if (f.search.empty()) return;
  }

  std::vector<BaseRecord> mails;
  for_each_email([&](int, const BaseRecord& rec) {
    if (selected(c, f, rec)) mails.push_back(rec);
  });
  if (mails.empty()) {
    show_string(c, 175, "\n\0036No Mail.\n");
    return;
  }

  // A mail deleted here leaves the selection at once: it cannot be paged
  // back to, and the numbers close up behind it.
  int m = static_cast<int>(mails.size());
  int i = 1;
  bool show = true;
  for (;;) {
    BaseRecord& rec = mails[static_cast<size_t>(i - 1)];
    if (show) {
      c.output.aborted = 0;
      show_message_header(c, -1, i, rec, true);
      if (mode == kEmailToCaller && !(rec.flags & kRecordRead)) mark_read(c, rec);
    }
    show = true;
    if (c.terminal.ansi && c.terminal.video_mode == 2) {
      show_string(c, 180, "%pA)gain R)eply D)elete T)ransfer File Q)uit: <");
    } else {
      set_heart_color(c, c.user.colors[kColorPrompt]);
      put_textf(c, "[%d/%d]", i, m);
      show_string(c, 179, "%p: Q)uit (1-%s): <", {std::to_string(m)});
    }
    std::string answer;
    get_number_or_key(c, "\rRADTQBC?SZFXV", m, answer, 16);
    newline(c);
    if (answer.empty()) {
      if (++i > m) return;
      continue;
    }
    if (answer[0] >= '1' && answer[0] <= '9') {
      const int n = parse_int(answer);
      if (n >= 1 && n <= m) i = n;
      continue;
    }
    switch (answer[0]) {
      case 'A':
        break;
      case 'R':
        if (rec.from_user > 0) {
          send_email(c, std::to_string(rec.from_user), reply_title(rec.title), db_body(kEmailStore, rec));
          set_activity(c, "Reading Email");
        }
        show = false;
        break;
      case 'D':
      case 'Z':
        if (delete_email(c, rec)) {
          mails.erase(mails.begin() + (i - 1));
          --m;  // the next mail now stands at i
        } else {
          ++i;
        }
        if (i > m) return;
        break;
      case 'T':
        if (!rec.file_name.empty()) {
          auto sender = services().attachment_sender;
          if (sender == nullptr) {
            put_text(c, "\0036File transfers are not available.\0030\n");
          } else if (!sender(c, email_detail::upload_path(rec.file_name))) {
            show_string(c, 212, "\0036File not found.");
          }
        }
        show = false;
        break;
      case 'B':
        if (rec.from_user > 0) add_sender_to_book(c, rec);
        show = false;
        break;
      case 'C':
        if (rec.from_user > 0) {
          put_textf(c, "Delete all your mail from %s? ", rec.from_name.c_str());
          if (ask_yes_no(c, 0) == 1) {
            delete_all_from(c, rec);
            return;
          }
        }
        show = false;
        break;
      case '?':
        show_menu_file(c, "EMAILSUB");
        show = false;
        break;
      case 'Q':
        return;
      case 'S':
        if (!staff) {
          show = false;
        } else if (++i > m) {
          return;
        }
        break;
      case 'F':
        if (staff) {
          send_email(c, {}, format("Fwd: %.75s", rec.title.c_str()), db_body(kEmailStore, rec));
          set_activity(c, "Reading Email");
        }
        show = false;
        break;
      case 'X':
        if (staff) extract_to_file(c, rec);
        show = false;
        break;
      case 'V':
        if (staff && rec.from_user > 0) {
          if (auto edit = services().user_editor) {
            edit(c, rec.from_user);
          } else {
            put_text(c, "\0036The user editor is not available.\0030\n");
          }
        }
        show = false;
        break;
      default:
        show = false;
        break;
    }
  }
}

}  // namespace tarq
