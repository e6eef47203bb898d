#include <vector>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "messages/message_scans.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "store/record_store.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

// The message bases of the caller's current topic that the caller may read.
std::vector<int> topic_message_bases(const Context& c, const Config& conf) {
  std::vector<int> out;
  const AccessFacts facts = access_facts(c.user);
  for (size_t i = 0; i < conf.Bases.size(); ++i) {
    const int base = static_cast<int>(i);
    if (conf.Bases[i].Group != c.place.current_group) continue;
    if (!can_read_base(base, facts, conf) || base_topic_type(base, conf) != 'M') continue;
    out.push_back(base);
  }
  return out;
}

void list_quick_scan(Context& c, const Config& conf, const std::vector<int>& bases) {
  show_string(c, 37,
              "\n%bCurrent Topic: %topic\n%l----------------------------------------------"
              "----------------------------");
  for (size_t k = 0; k < bases.size(); ++k) {
    const BaseDef& def = conf.Bases[static_cast<size_t>(bases[k])];
    const bool in_scan = (db_pointer_get(def.File, c.user.number) & kPointerExcluded) == 0;
    put_textf(c, "  %3d. [", static_cast<int>(k + 1));
    set_heart_color(c, in_scan ? 2 : 8);
    put_textf(c, "%c", in_scan ? 'X' : ' ');
    set_heart_color(c, 0);
    put_textf(c, "] %s\n", def.Name.c_str());
  }
}

// The base's word toggled in bit 31, read and written under one hold of the lock.
void toggle_quick_scan(const std::string& store, int user) {
  StoreLock lock(store);
  db_pointer_set(store, user, db_pointer_get(store, user) ^ kPointerExcluded);
}

// Every message of the base counts as read; the quick-scan mark is kept.
void reset_pointer(const std::string& store, int user) {
  StoreLock lock(store);
  const uint32_t mark = db_pointer_get(store, user) & kPointerExcluded;
  uint32_t last = 0;
  const int n = db_count(store);
  BaseRecord r;
  if (n > 0 && db_read(store, n, r) == 0) last = r.number & kPointerNumberMask;
  db_pointer_set(store, user, mark | last);
}

}  // namespace

void set_quick_scan(Context& context) {
  for (;;) {
    const std::shared_ptr<const Config> snapshot = cfg_snapshot();
    const Config& conf = *snapshot;
    const std::vector<int> bases = topic_message_bases(context, conf);
    list_quick_scan(context, conf, bases);
    const std::string total = std::to_string(bases.size());
    show_string(context, 48,
                "%l--------------------------------------------------------------------------\n"
                "%pPlease Select (1-%s) ?)List R)eset Pointers T)opic List Q)uit: <",
                {total});
    std::string answer;
    get_number_or_key(context, "?RTQ\r", static_cast<int>(bases.size()), answer, 17);
    newline(context);
    if (answer.empty() || answer == "Q") return;
    if (answer == "?") continue;
    if (answer == "T") {
      if (auto choose = services().choose_topic) choose(context);
      continue;
    }
    if (answer == "R") {
      show_string(context, 49, "%pReset pointers?<");
      if (ask_yes_no(context, 0))
        for (int base : bases)
          reset_pointer(conf.Bases[static_cast<size_t>(base)].File, context.user.number);
      continue;
    }
    const int k = parse_int(answer);
    if (k >= 1 && static_cast<size_t>(k) <= bases.size())
      toggle_quick_scan(conf.Bases[static_cast<size_t>(bases[static_cast<size_t>(k - 1)])].File,
                        context.user.number);
  }
}

}  // namespace tarq
