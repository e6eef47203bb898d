#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/email/email.h"
#include "messages/message_view.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "store/record_blocks.h"
#include "store/record_store.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// At most n bytes of text (fields are cut to fit, never refused).


constexpr std::string_view kReaderKeys = "\rRADSBEZ+-KOQ?PFMCXT";
constexpr int kScanListLength = 10;
constexpr int kExtractNameMax = 70;

// Everything the reader's keys need about where it stands.
struct Reader {
  Context& context;
  int base;
  std::string store;
  int count;
  int position;
  BaseRecord record;
  bool personal_only;
};

// Where a key sends the reader.
enum class Step { kPrompt, kGo, kNext, kReturn };
struct Outcome {
  Step step = Step::kPrompt;
  int value = 0;  // position for kGo, result for kReturn, 1 for non-stop with kNext
};

const BaseDef* base_def(int base) {
  const Config& conf = cfg();
  if (base < 0 || static_cast<size_t>(base) >= conf.Bases.size()) return nullptr;
  return &conf.Bases[static_cast<size_t>(base)];
}

// Level above 254, or the message base's co-sysop. The context holds the
// session's working level, so a demoted remote sysop does not pass.
bool reader_sysop(const Context& c, int base) {
  if (is_sysop(c.user)) return true;
  const BaseDef* def = base_def(base);
  return def && def->CoSysop > 0 && def->CoSysop == c.user.number;
}

bool addressed_to_caller(const Context& c, const BaseRecord& r) {
  return r.to_user == c.user.number || equals_nocase(r.to_name, c.user.handle);
}

// Counter and pointer change by record number under the store's lock, so a
// pack or a reader on another channel never makes them hit another record.
void count_reading(Reader& rd) {
  db_update(rd.store, rd.record.number, [](BaseRecord& r) {
    r.counter += 1;
    return true;
  });
  StoreLock lock(rd.store);
  uint32_t word = db_pointer_get(rd.store, rd.context.user.number);
  if (rd.record.number > (word & kPointerNumberMask))
    db_pointer_set(rd.store, rd.context.user.number,
                   (word & kPointerExcluded) | (rd.record.number & kPointerNumberMask));
}

std::string reply_title(std::string_view title) {
  if (starts_with_nocase(title, "Re:")) return clip(title, 76);
  return "Re: " + clip(title, 76);
}

Outcome key_reply(Reader& rd) {
  Context& c = rd.context;
  if (rd.base == -1) {
    send_email(c, rd.record.from_name, rd.record.title);
    return {};
  }
  int saved = c.place.current_base;
  c.place.current_base = rd.base;
  post_to_base(c, rd.record.from_name, rd.record.from_user, reply_title(rd.record.title),
               rd.record.number);
  c.place.current_base = saved;
  rd.count = db_count(rd.store);
  return {};
}

Outcome key_email(Reader& rd) {
  if (rd.record.from_user <= 0) return {};
  send_email(rd.context, std::to_string(rd.record.from_user), "Re: " + clip(rd.record.title, 76),
             db_body(rd.store, rd.record));
  return {};
}

Outcome key_delete(Reader& rd) {
  Context& c = rd.context;
  bool sender = rd.record.from_user > 0 && rd.record.from_user == c.user.number;
  if (!sender && !reader_sysop(c, rd.base)) return {};
  int pos = db_update(rd.store, rd.record.number, [](BaseRecord& r) {
    if (r.flags & kRecordDeleted) return false;
    r.flags |= kRecordDeleted;
    return true;
  });
  if (pos < 0) return {Step::kNext};
  show_string(c, 181, "\0037Marked for Deletion.");
  const int credits = cfg().CreditsPerPost;
  if (sender && rd.base >= 0 && credits > 0) {
    c.user.credits -= credits;
    c.user.posts -= 1;
    save_session_user(c);
  }
  return {Step::kNext};
}

Outcome key_scan(Reader& rd) {
  Context& c = rd.context;
  set_heart_color(c, c.user.colors[kColorBase]);
  int last = std::min(rd.count, rd.position + kScanListLength);
  for (int p = rd.position + 1; p <= last; ++p) {
    BaseRecord r;
    if (db_read(rd.store, p, r) != 0 || !can_see_message(c, rd.base, r)) continue;
    put_textf(c, "%4d %-35.35s %-18.18s %-18.18s\n", p, r.title.c_str(), r.from_name.c_str(),
              r.to_name.c_str());
  }
  put_text_unless_aborted(c, "\0030");
  return {};
}

Outcome key_next_thread(Reader& rd) {
  Context& c = rd.context;
  show_string(c, 186, "\0037Searching for threads...<");
  std::vector<BaseRecord> block;
  for (int first = rd.position + 1; first <= rd.count; first += kRecordBlock) {
    read_record_block(rd.store, first, std::min(kRecordBlock, rd.count - first + 1), block);
    for (size_t k = 0; k < block.size(); ++k) {
      const BaseRecord& r = block[k];
      if (r.reply_to == rd.record.number && can_see_message(c, rd.base, r)) {
        newline(c);
        return {Step::kGo, first + static_cast<int>(k)};
      }
    }
    if (block.empty()) break;
  }
  newline(c);
  show_string(c, 189, "\0036No replies found.<");
  newline(c);
  return {};
}

Outcome key_original(Reader& rd) {
  Context& c = rd.context;
  show_string(c, 186, "\0037Searching for threads...<");
  int pos = rd.record.reply_to != 0 ? db_find(rd.store, rd.record.reply_to) : -1;
  newline(c);
  if (pos > 0) return {Step::kGo, pos};
  show_string(c, 190, "\0036Original not found.<");
  newline(c);
  return {};
}

Outcome key_bookmark(Reader& rd, const std::string& where) {
  rd.context.place.bookmark_base = rd.base;
  rd.context.place.bookmark_record = static_cast<int>(rd.record.number);
  show_string(rd.context, 400, "\0035Setting Bookmark (\0037%s\0035).", {where});
  return {};
}

Outcome key_return_bookmark(Reader& rd) {
  Context& c = rd.context;
  if (c.place.bookmark_base != rd.base || c.place.bookmark_record == 0) return {};
  int pos = db_find(rd.store, static_cast<uint32_t>(c.place.bookmark_record));
  if (pos <= 0) return {};
  std::string shown = std::to_string(pos);
  show_string(c, 401, "\0035Returning to Bookmark Position (\0037%s\0035).", {shown});
  return {Step::kGo, pos};
}

Outcome key_transfer(Reader& rd) {
  Context& c = rd.context;
  if (rd.record.file_name.empty()) return {};
  // The record's name may come from a remote peer: only a bare name is used.
  std::string name = bare_file_name(rd.record.file_name);
  const BaseDef* def = base_def(rd.base);
  std::string folder = rd.base == -1 ? cfg().Upload : def ? def->Path : std::string();
  if (name.empty() || folder.empty()) return {};
  auto download = services().attachment_download;
  if (!download) {
    put_text(c, "\n\0036Downloads are not available.\0030\n");
    return {};
  }
  std::string path = join_path(folder, name);
  if (auto found = resolve_case(path)) path = *found;
  download(c, path);
  return {};
}

Outcome key_permanent(Reader& rd) {
  Context& c = rd.context;
  if (!reader_sysop(c, rd.base)) return {};
  bool now_permanent = false;
  int pos = db_update(rd.store, rd.record.number, [&](BaseRecord& r) {
    r.flags ^= kRecordPermanent;
    now_permanent = (r.flags & kRecordPermanent) != 0;
    return true;
  });
  if (pos < 0) return {};
  rd.record.flags ^= kRecordPermanent;
  if (now_permanent)
    show_string(c, 191, "\0036Message now permanent.");
  else
    show_string(c, 192, "\0037Message now non-permanent.");
  return {};
}

Outcome key_forward(Reader& rd) {
  if (!reader_sysop(rd.context, rd.base)) return {};
  send_email(rd.context, {}, "Fwd: " + clip(rd.record.title, 75), db_body(rd.store, rd.record));
  return {};
}

Outcome key_move(Reader& rd, bool move) {
  Context& c = rd.context;
  if (rd.base < 0 || !reader_sysop(c, rd.base)) return {};
  show_string(c, 193, "%bMove Message: <");
  newline(c);
  // The selection changes where the caller stands; put it back afterwards.
  const int saved_base = c.place.current_base;
  const char saved_group = c.place.current_group;
  const auto saved_last = c.place.last_base_per_group;
  if (auto pick = services().select_base) pick(c);
  const int target = c.place.current_base;
  c.place.current_base = saved_base;
  c.place.current_group = saved_group;
  c.place.last_base_per_group = saved_last;

  const BaseDef* to = base_def(target);
  if (!to || target == rd.base || base_topic_type(target) != 'M') return {};
  BaseRecord copy = rd.record;
  copy.reply_to = 0;
  copy.number = 0;
  std::string body = db_body(rd.store, rd.record);
  if (db_append(to->File, copy, body) < 0) {
    put_textf(c, "\0036The message could not be %s to %s.\0030\n", move ? "moved" : "copied",
              to->Name.c_str());
    return {};
  }
  if (move) {
    db_update(rd.store, rd.record.number, [](BaseRecord& r) {
      r.flags |= kRecordDeleted;
      return true;
    });
  }
  put_textf(c, "\0035Message %s to %s.\0030\n", move ? "moved" : "copied", to->Name.c_str());
  return {};
}

Outcome key_extract(Reader& rd) {
  Context& c = rd.context;
  if (!is_sysop(c.user)) return {};
  put_text(c, "Extract to file: ");
  std::string answer;
  input_line_empty(c, answer, kExtractNameMax, 0);
  if (trim(answer).empty()) return {};
  // Only a bare name, inside the Main folder: a typed path never escapes it.
  std::string name = bare_file_name(trim(answer));
  if (name.empty()) {
    put_text(c, "\n\0036Not a usable file name.\0030\n");
    return {};
  }
  std::string path = join_path(cfg().Main, name);
  if (auto found = resolve_case(path)) path = *found;
  std::string text = "Title: " + rd.record.title + "\r\nFrom: " + rd.record.from_name +
                     "\r\nTo: " + rd.record.to_name + "\r\n\r\n" + db_body(rd.store, rd.record) +
                     "\r\n";
  if (append_file(path, text) != 0) {
    put_text(c, "\n\0036Could not write the file.\0030\n");
    return {};
  }
  put_text(c, "Extracted.\n");
  return {};
}

Outcome act(Reader& rd, const std::string& answer, const std::string& where) {
  Context& c = rd.context;
  if (answer.empty()) return {Step::kNext};
  if (answer[0] >= '0' && answer[0] <= '9') {
    int n = parse_int(answer);
    if (n == 0) return {Step::kGo, rd.position};
    if (n >= 1 && n <= rd.count) return {Step::kGo, n};
    return {};
  }
  switch (answer[0]) {
    case 'A': return {Step::kGo, rd.position};
    case 'R': return key_reply(rd);
    case 'E': return key_email(rd);
    case 'D': return key_delete(rd);
    case 'B': return {Step::kReturn, kReaderBypass};
    case 'S': return key_scan(rd);
    case 'Z': return {Step::kNext, 1};
    case '+': return key_next_thread(rd);
    case '-': return key_original(rd);
    case 'K': return key_bookmark(rd, where);
    case 'O': return key_return_bookmark(rd);
    case 'Q': return {Step::kReturn, kReaderQuit};
    case '?': show_menu_file(c, "MSGSUB"); return {};
    case 'T': return key_transfer(rd);
    case 'P': return key_permanent(rd);
    case 'F': return key_forward(rd);
    case 'M': return key_move(rd, true);
    case 'C': return key_move(rd, false);
    case 'X': return key_extract(rd);
    default: return {};
  }
}

// The position after the record just read. A pack may have moved the
// records since (another channel's, or the sysop's pack now), so the place is
// found again by number: the next record is the first one numbered above it.
int position_after(Reader& rd) {
  rd.count = db_count(rd.store);
  BaseRecord at;
  if (db_read(rd.store, rd.position, at) == 0 && at.number == rd.record.number) return rd.position + 1;
  int found = db_find(rd.store, rd.record.number);
  if (found > 0) return found + 1;
  // The record itself went: numbers grow with the position.
  int low = 1, high = rd.count + 1;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (db_read(rd.store, mid, at) == 0 && at.number > rd.record.number) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

}  // namespace


int read_messages(Context& context, int base, int start, bool personal_only) {
  std::string store = message_store(base);
  if (store.empty()) return kReaderPastEnd;
  Reader rd{context, base, store, db_count(store), start, {}, personal_only};
  if (start < 1 || start > rd.count) return kReaderPastEnd;
  // Non-stop reading also runs past page pauses; the caller's setting comes back after.
  struct NonstopGuard {
    Context& c;
    int saved;
    ~NonstopGuard() { c.output.nonstop = saved; }
  } guard{context, context.output.nonstop};
  bool nonstop = false;
  bool shown_any = false;
  // Running out before showing anything (every message from `start` on is
  // private to others) is said, not left for the menu to cover.
  auto past_end = [&] {
    if (!shown_any) put_text(context, "\0036No messages to read here.\0030\n");
    return kReaderPastEnd;
  };

  for (;;) {
    if (rd.position < 1 || rd.position > rd.count) return past_end();
    if (db_read(store, rd.position, rd.record) != 0) return past_end();
    if (!can_see_message(context, base, rd.record) ||
        (personal_only && !addressed_to_caller(context, rd.record))) {
      ++rd.position;
      continue;
    }
    shown_any = true;
    context.output.aborted = 0;
    context.output.nonstop = nonstop ? 1 : guard.saved;
    show_message_header(context, base, rd.position, rd.record, true);
    count_reading(rd);

    if (nonstop) {
      nonstop = check_abort(context) == 0;
      ++rd.position;
      continue;
    }

    for (;;) {
      // The count changes after a reply: the prompt shows the new one.
      const std::string where = std::to_string(rd.position) + "/" + std::to_string(rd.count);
      newline(context);
      if (context.terminal.ansi && context.terminal.video_mode == 2)
        show_string(context, 185, "%p%s: A)gain R)eply E)mail D)elete B)ypass S)can Q)uit: <", {where});
      else
        show_string(context, 204, "\0035[%s]:<", {where});
      std::string answer;
      get_number_or_key(context, kReaderKeys, rd.count, answer, 17);
      Outcome out = act(rd, answer, where);
      if (out.step == Step::kPrompt) continue;
      if (out.step == Step::kReturn) return out.value;
      if (out.step == Step::kNext) {
        nonstop = out.value == 1;
        rd.position = position_after(rd);
      } else {
        rd.position = out.value;
      }
      break;
    }
  }
}

}  // namespace tarq
