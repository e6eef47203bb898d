#include "community/who_and_info.h"

#include <ctime>
#include <string>

#include "core/config/config.h"
#include "core/entry/setup.h"
#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "session/text_codes.h"
#include "session/time_limits.h"
#include "store/record_store.h"
#include "users/user_db.h"

namespace tarq {

namespace {

constexpr int kStaffLevel = 250;

int last_channel() { return std::min(std::max(cfg().Nodes, 0), kMaxChannel); }


// "MM/DD/YY" of a YYYYMMDD date; blanks when there is none.
std::string short_date(const std::string& yyyymmdd) {
  if (yyyymmdd.size() < 8) return "        ";
  return yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(6, 2) + "/" + yyyymmdd.substr(2, 2);
}

}  // namespace

void who_online(Context& c) {
  show_string(c, 222,
              "%b\nCh # User # Handle                           Action                   Baud\n"
              "%l---- ------ -------------------------------- ------------------------ ----%b");
  for (int ch = 0; ch <= last_channel() && !c.output.aborted; ++ch) {
    const ChannelInfo info = channel_info(ch);
    if (!info.occupied) continue;
    put_text(c, ch == c.channel ? heart_code(2) : base_color(c));
    const char* line = info.local ? "Local" : "Telnet";
    const Context* other = channel_context(ch);
    const int number = other ? other->admitted_user.load() : 0;
    const auto hides = services().hidden_in_teleconference;
    const bool hidden = hides && c.user.security_level < kSysopLevel && ch != c.channel && hides(ch);
    if (!info.logged_on || number <= 0 || hidden) {
      put_textf(c, "%-4d %-6s %-32.32s %-24.24s %s\n", ch, "-", hidden ? "(hidden)" : "(logging in)", "", line);
    } else {
      put_textf(c, "%-4d %-6d %-32.32s %-24.24s %s\n", ch, number, info.handle.c_str(), info.activity.c_str(),
                line);
    }
  }
  put_text(c, "\0030");
}

void system_info(Context& c) {
  const Config& conf = cfg();
  long messages = 0, files = 0;
  int message_bases = 0;
  for (size_t i = 0; i < conf.Bases.size(); ++i) {
    const char type = base_topic_type(static_cast<int>(i), conf);
    if (type == 'M') {
      ++message_bases;
      messages += db_count(conf.Bases[i].File);
    } else if (type == 'F') {
      files += db_count(conf.Bases[i].File);
    }
  }
  int online = 0;
  for (int ch = 0; ch <= last_channel(); ++ch) {
    const ChannelInfo info = channel_info(ch);
    if (info.occupied && info.logged_on) ++online;
  }
  char when[64] = "";
  const time_t now = static_cast<time_t>(now_seconds());
  struct tm tm {};
  localtime_r(&now, &tm);
  strftime(when, sizeof when, "%a %b %d %Y %I:%M %p", &tm);
  const int64_t up = std::max<int64_t>(0, now_seconds() - program_start_time());

  newline(c);
  put_text(c, heart_code(c.user.colors[kColorHeader]));
  put_textf(c, " %-76.76s \n", conf.BBSName.c_str());
  put_text(c, base_color(c));
  put_textf(c, "  SysOp      : \0032%s\n", conf.SysOp.c_str());
  put_text(c, base_color(c));
  put_textf(c, "  Software   : \0032%s %s\n", "Tarquell", "1.1");
  put_text(c, base_color(c));
  put_textf(c, "  Date/Time  : \0032%s %s\n", when, conf.TimeZone.c_str());
  put_text(c, base_color(c));
  put_textf(c, "  Channels   : \0032%d telnet + local, %d online now\n", conf.Nodes, online);
  put_text(c, base_color(c));
  put_textf(c, "  Users      : \0032%d\n", std::max(user_count(), 0));
  put_text(c, base_color(c));
  put_textf(c, "  Messages   : \0032%ld in %d message bases\n", messages, message_bases);
  put_text(c, base_color(c));
  put_textf(c, "  Files      : \0032%ld\n", files);
  put_text(c, base_color(c));
  put_textf(c, "  Up for     : \0032%ld hours %ld minutes\n", static_cast<long>(up / 3600),
            static_cast<long>(up / 60 % 60));
  put_text(c, base_color(c));
  put_textf(c, "  SysOp chat : \0032%s\n", conf.SysopAvailable ? "available" : "not available");
  if (c.logged_on) {
    put_text(c, base_color(c));
    put_textf(c, "  You are    : \0032%s (#%d), call %d, SL %d, %d min left\n", c.user.handle.c_str(), c.user.number,
              c.user.calls, c.user.security_level, time_left(c));
  }
  put_text(c, "\0030");
}

bool user_list_matches(const UserRecord& user, std::string_view search) {
  if (search.empty()) return true;
  return find_nocase(user.handle, search) != std::string_view::npos ||
         find_nocase(user.city, search) != std::string_view::npos;
}

void user_list(Context& c, bool staff_only) {
  set_activity(c, "User Listing");
  std::string search;
  while (!c.hung_up) {
    show_string(c, 344,
                "\n%bUser Listing (Ctrl-C Break)\n\n%hNo.  Handle                   City                  ST  LastOn%b\n"
                "%h---- ------------------------ --------------------  --  ------%b");
    const int last = user_count();
    for (int n = 1; n <= last && !c.output.aborted; ++n) {
      if (check_abort(c)) break;
      UserRecord u;
      if (load_user(n, u) != 0 || u.handle.empty()) continue;
      if (staff_only && u.security_level < kStaffLevel) continue;
      if (!user_list_matches(u, search)) continue;
      put_text(c, base_color(c));
      put_textf(c, "%-4d %-24.24s %-20.20s  %-2.2s  %s\n", n, u.handle.c_str(), u.city.c_str(), u.state.c_str(),
                short_date(u.last_call_date).c_str());
    }
    c.output.aborted = 0;
    show_string(c, 342, "\n%pUser List - F)orward B)ackward S)earch Q)uit: <");
    const int key = get_hotkey(c, "FBSQ\r");
    if (key == 'S') {
      show_string(c, 343, "\n%pSearch Text: <");
      input_line_empty(c, search, 40, 0);
      search = std::string(trim(search));
    } else if (key == 'F' || key == 'B') {
      search.clear();
    } else {
      return;
    }
  }
}

}  // namespace tarq
