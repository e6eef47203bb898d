#include "files/file_listing.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "bases/base_selection.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "files/batch_queue.h"
#include "files/file_entries.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "store/record_store.h"
#include "users/access_facts.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr size_t kTagMapMax = 200;

struct Tagged {
  int base;
  int position;
};

// The page prompt: numbers tag files listed since the last prompt. Returns
// the key that left it: '\r', 'N' or 'Q' (0 when the session ended).
int page_prompt(Context& c, const std::vector<Tagged>& tags, int tag_first, int shown, bool final_prompt) {
  for (;;) {
    show_string(c, 113, "%p(Enter)=More ##=Tag N=NonStop Q=Quit: <");
    std::string answer;
    get_number_or_key(c, "\rNQ", shown, answer, 9);
    newline(c);
    if (answer.empty()) return '\r';
    if (answer[0] >= '0' && answer[0] <= '9') {
      const int n = parse_int(answer);
      // The tag map holds the files numbered from tag_first on.
      if (n >= tag_first && n < tag_first + static_cast<int>(tags.size())) {
        const Tagged& t = tags[static_cast<size_t>(n - tag_first)];
        BaseRecord r;
        if (db_read(file_base_def(t.base).File, t.position, r) == 0) tag_file(c, t.base, t.position, r);
      } else if (final_prompt) {
        return 0;
      }
      continue;
    }
    return answer[0];
  }
}

void end_nonstop(Context& c) {
  c.output.nonstop = 0;
  c.output.aborted = 0;
}

}  // namespace

FileMatch mask_match(std::string mask) {
  return [mask = std::move(mask)](const StoreSnapshot&, const BaseRecord& r) { return wildcard_match(mask, r.file_name); };
}

FileMatch text_match(std::string text) {
  // The pattern is folded once; a place is compared only where its first
  // character matches either case.
  return [pattern = to_upper(text)](const StoreSnapshot& store, const BaseRecord& r) {
    auto holds = [&pattern](std::string_view hay) {
      if (pattern.empty()) return true;
      const char first_upper = pattern[0], first_lower = lower_char(pattern[0]);
      for (size_t i = 0; i + pattern.size() <= hay.size(); ++i) {
        if (hay[i] != first_upper && hay[i] != first_lower) continue;
        if (equals_nocase(hay.substr(i, pattern.size()), pattern)) return true;
      }
      return false;
    };
    if (holds(r.title) || holds(r.file_name)) return true;
    return r.body_length > 0 && holds(store.body(r));
  };
}

FileMatch newer_match(int64_t cut_off) {
  return [cut_off](const StoreSnapshot&, const BaseRecord& r) {
    return static_cast<int32_t>(r.posted) >= static_cast<int32_t>(cut_off);
  };
}

std::vector<int> listing_order(const StoreSnapshot& store, bool alphabetical) {
  const int count = store.count();
  std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i + 1;
  if (!alphabetical || count < 2) return order;
  std::vector<std::string> names(order.size());
  store.each([&](int pos, const BaseRecord& r) {
    names[static_cast<size_t>(pos - 1)] = to_upper(r.file_name);
    return false;
  });
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return names[static_cast<size_t>(a - 1)] < names[static_cast<size_t>(b - 1)]; });
  return order;
}

std::vector<int> choose_scan_bases(Context& c) {
  show_string(c, 102, "%pScan all topic areas?<");
  const bool all = ask_yes_no(c, 0) == 1;
  std::vector<int> out;
  const AccessFacts facts = access_facts(c.user);
  for (int b : file_bases()) {
    if (!can_read_base(b, facts)) continue;
    if (!all && file_base_def(b).Group != c.place.current_group) continue;
    out.push_back(b);
  }
  return out;
}

void list_files(Context& c, const std::vector<int>& bases, const FileMatch& match, bool progress) {
  const int page = c.user.page_length < 5 ? 20 : c.user.page_length - 3;
  show_string(c, 105, "\0036(Ctrl-S Pause, Ctrl-C Break)\n");
  c.output.nonstop = 1;
  if (bases.empty()) {
    end_nonstop(c);
    put_text(c, "\0036No matching files.\0030\n");
    return;
  }
  std::vector<Tagged> tags;
  int shown = 0, lines = 0, tag_first = 1;
  bool nonstop = false, printed = false, go_on = true;
  const int style = c.user.list_style;
  for (int b : bases) {
    if (!go_on) break;
    const BaseDef& def = file_base_def(b);
    const StoreSnapshot store(def.File);
    const int remembered = c.place.current_base;
    c.place.current_base = b;
    if (progress) {
      show_string(c, 108, "%b<Checking Directory <");
      put_text(c, def.Name);
      show_string(c, 109, "%b>");
    }
    bool first = true;
    const bool alphabetical = c.user.sort_alphabetical != 0;
    const std::vector<int> order = listing_order(store, alphabetical);
    std::vector<BaseRecord> block;
    int block_first = 0;
    for (int pos : order) {
      // In store order the records come a block at a time; sorted, one by one.
      if (pos < block_first || pos >= block_first + static_cast<int>(block.size())) {
        block_first = pos;
        store.read(pos, alphabetical ? 1 : 256, block);
        if (block.empty()) continue;
      }
      const BaseRecord& r = block[static_cast<size_t>(pos - block_first)];
      if (file_hidden(r) || !match(store, r)) continue;
      if (first) {
        first = false;
        show_string(c, 110,
                    "%b   Library: %p%ftopic %bDirectory: %p%fsubtopic\0030\n  %l"
                    "----------------------------------------------------------------------------\0030");
        lines += 2;
      }
      if (tags.size() < kTagMapMax) tags.push_back({b, pos});
      ++shown;
      printed = true;
      set_heart_color(c, 2);
      put_textf(c, "%3d ", shown);
      set_heart_color(c, 1);
      put_textf(c, "%-12.12s ", r.file_name.c_str());
      if (r.flags & kRecordOffline) {
        set_heart_color(c, 6);
        put_textf(c, "%6s ", "OFF");
      } else {
        set_heart_color(c, 3);
        put_textf(c, "%6s ", format_size(r.file_size).c_str());
      }
      set_heart_color(c, 9);
      put_textf(c, "%s ", entry_date(r.posted).c_str());
      set_heart_color(c, 0);
      put_textf(c, "%-.42s\n", r.title.c_str());
      if (style == 1 || style == 2) {
        set_heart_color(c, 8);
        put_textf(c, "%20sUploaded by %s, %u download%s\n", "", r.from_name.c_str(), r.counter,
                  r.counter == 1 ? "" : "s");
        if (style == 2 && r.body_length != 0) {
          set_heart_color(c, 0);
          for (const std::string& line : description_lines(store.body(r)))
            put_textf(c, "%20s%s\n", "", line.c_str());
        }
        lines += 2;
      } else {
        lines += 1;
      }
      if (check_abort(c)) {
        c.place.current_base = remembered;
        end_nonstop(c);
        return;
      }
      if (!nonstop && lines >= page) {
        const int key = page_prompt(c, tags, tag_first, shown, false);
        lines = 0;
        tags.clear();
        tag_first = shown + 1;
        if (key == 'N') nonstop = true;
        if (key == 'Q' || key == 0) {
          go_on = false;
          break;
        }
      }
    }
    c.place.current_base = remembered;
  }
  end_nonstop(c);
  if (!go_on) return;
  if (printed) {
    page_prompt(c, tags, tag_first, shown, true);
  } else {
    put_text(c, "\0036No matching files.\0030\n");
  }
}

int current_file_base(Context& c) {
  const int b = c.place.current_base;
  if (b < 0 || b >= static_cast<int>(cfg().Bases.size()) || base_topic_type(b) != 'F' ||
      !can_read_base(b, access_facts(c.user))) {
    put_text(c, "\0036Select a file area first.\0030\n");
    return -1;
  }
  return b;
}

void list_current_files(Context& c) {
  const int b = current_file_base(c);
  if (b < 0) return;
  set_activity(c, "Listing Files");
  show_string(c, 100, "%pList/Search - File Mask: <");
  std::string mask;
  input_line_empty(c, mask, 12, kInputWildcards);
  if (mask.empty()) mask = "*.*";
  list_files(c, {b}, mask_match(mask), false);
}

void search_all_files(Context& c) {
  set_activity(c, "Searching Files");
  show_string(c, 100, "%pList/Search - File Mask: <");
  std::string mask;
  input_line_empty(c, mask, 12, kInputWildcards);
  if (mask.empty()) return;
  std::vector<int> bases = choose_scan_bases(c);
  list_files(c, bases, mask_match(mask), true);
}

void find_files(Context& c) {
  set_activity(c, "Searching Files");
  show_string(c, 101, "%pSearch Text: <");
  std::string text;
  input_line_empty(c, text, 40, 0);
  if (text.empty()) return;
  std::vector<int> bases = choose_scan_bases(c);
  show_string(c, 104, "%bSearching... <");
  newline(c);
  list_files(c, bases, text_match(text), true);
}

void new_files_scan(Context& c) {
  set_activity(c, "New Files Scan");
  const int64_t now = now_seconds();
  int64_t cut_off = c.user.last_new_scan;
  if (cut_off == 0) cut_off = now - (c.user.new_scan_days > 0 ? int64_t{c.user.new_scan_days} * 86400 : 604800);
  std::vector<int> bases = choose_scan_bases(c);
  show_string(c, 103, "%bNew Files Scan <");
  put_textf(c, "since %s\n", entry_date(cut_off).c_str());
  list_files(c, bases, newer_match(cut_off), true);
  c.user.last_new_scan = now;
  save_session_user(c);
}

void set_new_files_scan(Context& c) {
  show_string(c, 9, "\n%pNew File Scan: How many days back? <");
  std::string days;
  input_line_empty(c, days, 4, kInputDigits);
  if (days.empty()) return;
  c.user.last_new_scan = 0;
  c.user.new_scan_days = std::max(0, parse_int(days));
  save_session_user(c);
}

}  // namespace tarq
