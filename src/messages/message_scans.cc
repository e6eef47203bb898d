#include "messages/message_scans.h"
#include "core/platform/clock.h"

#include <algorithm>
#include <vector>

#include "core/config/config.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "messages/message_view.h"
#include "session/line_input.h"
#include "session/input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "store/record_blocks.h"
#include "store/record_store.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

constexpr int64_t kCountCap = 9999;
constexpr int64_t kFirstFactor = 10000;
constexpr int kScanPage = 10;
constexpr int kSearchMax = 40;

// The current base when it is a configured message base, else -1.
int current_message_base(const Context& c) {
  const Config& conf = cfg();
  int base = c.place.current_base;
  if (base < 0 || static_cast<size_t>(base) >= conf.Bases.size()) return -1;
  return base_topic_type(base, conf) == 'M' ? base : -1;
}

bool named_caller(const Context& c, const BaseRecord& r) {
  return !c.user.handle.empty() && equals_nocase(r.to_name, c.user.handle);
}

// Steps 3 and 4 of the count: whether a live message counts as new.
bool counts_as_new(const Context& c, bool private_base, const BaseRecord& r, bool personal_only) {
  const int me = c.user.number;
  if (!is_sysop(c.user) && ((r.flags & kRecordPrivate) || private_base)) {
    if (r.to_user == me) return true;
    if (r.from_user == me) return !(personal_only && !named_caller(c, r));
    if (!(r.to_user == 0 && named_caller(c, r))) return false;
  }
  return !personal_only || r.to_user == me || named_caller(c, r);
}

// The current base and group for one base of the scan; put back on leaving.
struct PlaceGuard {
  Context& c;
  int base;
  char group;
  explicit PlaceGuard(Context& context)
      : c(context), base(context.place.current_base), group(context.place.current_group) {}
  ~PlaceGuard() {
    c.place.current_base = base;
    c.place.current_group = group;
  }
};

// Shows "No Posts on %subtopic." when the current base is empty: true then.
bool report_empty(Context& c, int count) {
  if (count > 0) return false;
  show_string(c, 201, "\0036No Posts on %subtopic.");
  return true;
}

}  // namespace

int64_t count_new_messages(Context& context, int base, bool personal_only) {
  std::string store = message_store(base);
  if (store.empty()) return 0;
  const Config& conf = cfg();
  const bool private_base = base >= 0 && conf.Bases[static_cast<size_t>(base)].Private != 0;
  const uint32_t last = db_pointer_get(store, context.user.number) & kPointerNumberMask;
  const int n = db_count(store);
  int64_t count = 0;
  int64_t first = 0;
  std::vector<BaseRecord> block;
  for (int end = n; end >= 1; end -= kRecordBlock) {
    const int start = std::max(1, end - kRecordBlock + 1);
    read_record_block(store, start, end - start + 1, block);
    // From the block's end; positions past a short block (the store shrank
    // meanwhile) are skipped like records that cannot be read.
    for (int p = end; p >= start; --p) {
      const size_t k = static_cast<size_t>(p - start);
      if (k >= block.size()) continue;  // unreadable: skipped like db_read's failure
      const BaseRecord& r = block[k];
      if (r.number <= last) return count ? first * kFirstFactor + std::min(count, kCountCap) : 0;
      if (r.flags & kRecordDeleted) continue;
      if (!counts_as_new(context, private_base, r, personal_only)) continue;
      ++count;
      first = p;
    }
  }
  if (count == 0) return 0;
  return first * kFirstFactor + std::min(count, kCountCap);
}

void new_message_scan(Context& context, bool personal_only) {
  show_string(context, 195, "%pScan all topic areas?<");
  const bool all_topics = ask_yes_no(context, 0) == 1;
  set_activity(context, "New Message Scan");
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  const AccessFacts facts = access_facts(context.user);
  const char home_group = context.place.current_group;
  bool first_base = true;  // also: no base scanned yet
  char previous_group = 0;

  for (size_t i = 0; i < conf.Bases.size(); ++i) {
    const int base = static_cast<int>(i);
    const BaseDef& def = conf.Bases[i];
    if (base_topic_type(base, conf) != 'M' || !can_read_base(base, facts, conf)) continue;
    if (!all_topics && def.Group != home_group) continue;
    if (db_pointer_get(def.File, context.user.number) & kPointerExcluded) continue;

    PlaceGuard place(context);
    if (first_base || def.Group != previous_group) {
      context.place.current_group = def.Group;
      show_string(context, 196, "\0036** Scanning Topic: %topic **");
      context.place.current_group = place.group;
    }
    first_base = false;
    previous_group = def.Group;

    const int64_t r = count_new_messages(context, base, personal_only);
    context.place.current_base = base;
    if (r == 0) {
      show_string(context, 197, "%b< Nothing New On <");
      put_textf(context, "%s", def.Name.c_str());
      show_string(context, 198, "%b>");
      if (check_abort(context)) {
        context.output.aborted = 0;
        return;
      }
      continue;
    }
    show_string(context, 199, "%b< Quickscan <");
    put_textf(context, "%s", def.Name.c_str());
    show_string(context, 198, "%b>");
    std::string count = std::to_string(r % kFirstFactor);
    show_string(context, 202, "\0037%s posts on <", {count});
    put_textf(context, "%s\n", def.Name.c_str());
    const int start = static_cast<int>(r / kFirstFactor);
    const int result = read_messages(context, base, start, personal_only);
    show_string(context, 200, "%b Done >");
    if (result == kReaderQuit) return;
  }
  if (first_base) put_text(context, "\0036No message areas to scan.\0030\n");
}

void scan_messages(Context& context) {
  const int base = current_message_base(context);
  if (base < 0) {
    put_text(context, "\0036Select a message base first.\0030\n");
    return;
  }
  const std::string store = message_store(base);
  const int n = db_count(store);
  if (report_empty(context, n)) return;
  const int q = db_find(store, db_pointer_get(store, context.user.number) & kPointerNumberMask);
  int next = q > 0 && q < n ? q + 1 : 1;
  const std::string total = std::to_string(n);
  bool any_shown = false;

  while (next <= n) {
    int shown = 0;
    context.output.aborted = 0;
    std::vector<BaseRecord> block;
    int block_first = 0;
    while (next <= n && shown < kScanPage) {
      const int p = next++;
      if (block_first == 0 || p >= block_first + static_cast<int>(block.size())) {
        block_first = p;
        read_record_block(store, p, std::min(kRecordBlock, n - p + 1), block);
        if (block.empty()) break;  // the store shrank or went away
      }
      const BaseRecord& r = block[static_cast<size_t>(p - block_first)];
      if (!can_see_message(context, base, r)) continue;
      ++shown;
      set_heart_color(context, 2);
      put_textf(context, "%4d. %-50.50s ", p, r.title.c_str());
      std::string days = format("%ld", static_cast<long>((now_seconds() - r.posted) / 86400));
      show_string(context, 176, "%b(%s days old) <", {days});
      newline(context);
      show_string(context, 177, "      %hFrom:%b <");
      put_textf(context, "%-25.25s", r.from_name.c_str());
      show_string(context, 178, "      %hTo:  %b <");
      put_textf(context, "%s\0030\n", r.to_name.c_str());
    }
    if (shown == 0 && next > n) {
      if (!any_shown) put_text(context, "\0036No messages to scan here.\0030\n");
      return;
    }
    any_shown = true;
    show_string(context, 205, "%pScan: Read (1-%s) Q)uit [Enter] to Continue Scan: <", {total});
    std::string answer;
    get_number_or_key(context, "Q\r", n, answer, 17);
    if (answer == "Q") return;
    if (!answer.empty()) {
      newline(context);
      read_messages(context, base, parse_int(answer), false);
      return;
    }
    newline(context);
  }
}

void read_sequential(Context& context) {
  const int base = current_message_base(context);
  if (base < 0) {
    put_text(context, "\0036Select a message base first.\0030\n");
    return;
  }
  const Config& conf = cfg();
  set_activity(context, "Reading %s", conf.Bases[static_cast<size_t>(base)].Name.c_str());
  const std::string store = message_store(base);
  const int n = db_count(store);
  if (report_empty(context, n)) return;
  const std::string total = std::to_string(n);
  show_string(context, 203, "%pRead: (1-%s) S)earch Q)uit: <", {total});
  std::string answer;
  get_number_or_key(context, "SQ\r", n, answer, 17);
  if (answer == "Q") return;
  if (answer.empty()) {
    newline(context);
    read_messages(context, base, 1, false);
    return;
  }
  if (answer != "S") {
    newline(context);
    read_messages(context, base, parse_int(answer), false);
    return;
  }

  show_string(context, 174, "\n%pSearch: <");
  std::string wanted;
  input_line_empty(context, wanted, kSearchMax, 0);
  if (wanted.empty()) return;
  std::vector<BaseRecord> block;
  int found = 0;
  for (int p = 1; p <= n; ++p) {
    const int k = (p - 1) % kRecordBlock;
    if (k == 0) read_record_block(store, p, std::min(kRecordBlock, n - p + 1), block);
    if (static_cast<size_t>(k) >= block.size()) continue;
    const BaseRecord& r = block[static_cast<size_t>(k)];
    if (!can_see_message(context, base, r)) continue;
    bool match = find_nocase(r.title, wanted) != std::string_view::npos ||
                 find_nocase(r.from_name, wanted) != std::string_view::npos ||
                 find_nocase(r.to_name, wanted) != std::string_view::npos ||
                 find_nocase(db_body(store, r), wanted) != std::string_view::npos;
    if (!match) continue;
    ++found;
    context.output.aborted = 0;
    show_message_header(context, base, p, r, true);
    put_text(context, "\n\0035Continue search? ");
    if (!ask_yes_no(context, 1)) return;
  }
  if (found == 0) {
    put_textf(context, "\0036No message matches \"%s\".\0030\n", wanted.c_str());
  } else {
    put_text(context, "\0036No more messages match.\0030\n");
  }
}

}  // namespace tarq
