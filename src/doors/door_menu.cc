#include "doors/door_menu.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/util/strings.h"
#include "doors/door_runner.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/text_codes.h"

namespace tarq {

namespace {

constexpr int kAllDoorsLevel = 255;
constexpr int kNeverChargedAbove = 254;

std::mutex g_marks_lock;
std::set<std::string>& marks() {
  static std::set<std::string> held;
  return held;
}

void list_doors(Context& c, const std::vector<const DoorDef*>& offered) {
  show_string(c, 39, "\n%bOnline Programs");
  const std::string color = heart_code(c.user.colors[kColorBase]);
  for (size_t i = 0; i < offered.size(); ++i) {
    const DoorDef& d = *offered[i];
    std::string row = color + format("  %2d. %-40s", static_cast<int>(i + 1), d.Name.c_str());
    if (d.Credits != 0) row += format(" (%d credits)", d.Credits);
    put_text(c, row + "\n");
  }
}

// One chosen door: the single-user mark, the credits, the run. False when
// the caller was refused (the list comes again).
bool enter_door(Context& c, const DoorDef& d) {
  std::unique_ptr<SingleUserMark> mark;
  if (d.SingleUser) {
    mark = std::make_unique<SingleUserMark>(d.Name);
    if (!mark->held()) {
      show_string(c, 41, "\0036Single-User Door %s already in use.", {d.Name});
      return false;
    }
  }
  const bool charged = d.Credits >= 1 && c.user.security_level <= kNeverChargedAbove;
  if (charged && c.user.credits < d.Credits) {
    show_string(c, 42, "\0036Not enough credits to use this door.");
    return false;
  }
  bool started = false;
  DoorRun run;
  run.command = d.Command;
  run.io = d.IOMode;
  run.title = d.Name;
  run.per_node = d.DropFiles == 1;
  run.start_folder = d.StartDir;
  // Charged only once the door runs: a door that cannot start costs nothing.
  if (charged) {
    run.on_started = [&c, &d, &started] {
      c.user.credits -= d.Credits;
      started = true;
    };
  }
  run_door(c, run);
  if (started) show_string(c, 43, "\0036%s credits deducted.", {std::to_string(d.Credits)});
  return true;
}

}  // namespace

bool door_offered(const DoorDef& d, const UserRecord& u) {
  if (u.security_level >= kAllDoorsLevel) return true;
  if (u.security_level < d.SL) return false;
  const char flag = upper_char(d.AccessFlag);
  if (flag >= 'A' && flag <= 'Z') return (u.access_flags & (1 << (flag - 'A'))) != 0;
  return true;
}

SingleUserMark::SingleUserMark(const std::string& name) : key_(to_upper(name)) {
  std::lock_guard<std::mutex> guard(g_marks_lock);
  held_ = marks().insert(key_).second;
}

SingleUserMark::~SingleUserMark() {
  if (!held_) return;
  std::lock_guard<std::mutex> guard(g_marks_lock);
  marks().erase(key_);
}

void door_menu(Context& c) {
  set_activity(c, "Online Programs");
  // A copy: the sysop may change the door list while a caller is inside one.
  const std::vector<DoorDef> doors = cfg().DoorDefs;
  std::vector<const DoorDef*> offered;
  for (const DoorDef& d : doors)
    if (!d.Name.empty() && !d.Command.empty() && door_offered(d, c.user)) offered.push_back(&d);
  if (offered.empty()) {
    show_string(c, 44, "\0036No doors available.");
    return;
  }
  const int count = static_cast<int>(offered.size());
  const std::string count_text = std::to_string(count);
  bool list = true;
  while (!c.hung_up) {
    if (list) list_doors(c, offered);
    list = true;
    show_string(c, 40, "\n%p(1-%s) ?)List Q)uit [%tl]: <", {count_text});
    std::string answer;
    get_number_or_key(c, "?Q\r", count, answer, 8);
    if (answer.empty() || answer == "Q") return;
    const int n = parse_int(answer);
    if (answer == "?" || n < 1 || n > count) continue;
    if (enter_door(c, *offered[static_cast<size_t>(n) - 1])) return;
  }
}

}  // namespace tarq
