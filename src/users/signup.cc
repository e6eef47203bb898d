#include "users/signup.h"
#include "core/platform/clock.h"

#include <ctime>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/cp437.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "session/charset.h"
#include "session/display_files.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "users/passwords.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr int kNameMax = 30;
constexpr int kRealNameMax = 40;
constexpr int kPasswordMax = 8;
constexpr int kPasswordMin = 3;
constexpr int kNewUserPasswordMax = 20;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

int current_year() {
  time_t t = static_cast<time_t>(now_seconds());
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

std::string read_text_file(std::string_view name) {
  const Config& conf = cfg();
  if (auto path = find_file(name, {conf.Text, conf.Main})) {
    if (auto text = read_whole_file(*path)) return *text;
  }
  return {};
}

std::string ask_text(Context& c, int length, int flags) {
  std::string answer;
  input_line_empty(c, answer, length, flags);
  return std::string(trim(answer));
}

// Asks the name until one is accepted; empty when the caller gave none.
std::string ask_new_name(Context& c) {
  const Config& conf = cfg();
  const std::string trashcan = read_text_file("TRASHCAN.TXT");
  while (!c.hung_up) {
    if (conf.AllowHandles) {
      show_string(c, 299, "\0030What handle do you wish to use on this system?");
      show_string(c, 300, "\n\0030Handle:  <");
    } else {
      show_string(c, 305, "\0030Please enter your full real name.");
      show_string(c, 306, "\0030Real Name: <");
    }
    std::string name = ask_text(c, kNameMax, kInputCapitalise);
    if (name.empty()) return {};
    show_string(c, 301, "\0030Checking your ID...<");
    const int refusal = check_new_name(name, trashcan);
    if (refusal == 0) return name;
    newline(c);
    if (refusal == 302) {
      show_string(c, 302, "\0036Sorry, that ID is not allowed.");
    } else {
      show_string(c, 303, "\0036Sorry, that ID is already in use or reserved.");
    }
  }
  return {};
}

}  // namespace

std::string ask_new_password(Context& c) {
  while (!c.hung_up) {
    show_string(c, 314, "\n\0030Please enter your password, 3 to 8 characters in length.");
    std::string first;
    for (;;) {
      show_string(c, 315, "\0030Password: <");
      first = ask_text(c, kPasswordMax, kInputUpper | kInputHidden);
      if (c.hung_up) return {};
      if (first.size() >= static_cast<size_t>(kPasswordMin)) break;
      show_string(c, 316, "\0030Password must be 3 to 8 characters long.");
    }
    show_string(c, 317, "\n\0030Please enter your password again, to make sure.\nPassword: <");
    std::string second = ask_text(c, kPasswordMax, kInputUpper | kInputHidden);
    if (c.hung_up) return {};
    if (equals_nocase(first, second)) return first;
  }
  return {};
}

int check_new_name(std::string_view name, std::string_view trashcan) {
  name = trim(name);
  if (name.empty() || all_digits(name) || equals_nocase(name, "NEW") ||
      name.find('@') != std::string_view::npos || name.find('|') != std::string_view::npos) {
    return 302;
  }
  while (!trashcan.empty()) {
    size_t end = trashcan.find('\n');
    std::string_view line = trim(trashcan.substr(0, end));
    trashcan = end == std::string_view::npos ? std::string_view() : trashcan.substr(end + 1);
    if (line.empty()) continue;
    if (equals_nocase(name, line)) return 302;
    if (line.size() >= 4 && find_nocase(name, line) != std::string_view::npos) return 302;
  }
  if (find_user(name) != 0 || !handle_available(name) || equals_nocase(name, trim(cfg().SysOp))) return 303;
  return 0;
}

void ask_field(Context& c, int number, std::string_view prompt, std::string& field, int length, int flags,
               bool optional) {
  for (;;) {
    show_string(c, number, prompt);
    if (optional) {
      set_heart_color(c, 1);
      put_text(c, "(Enter to skip) ");
      set_heart_color(c, 0);
    }
    field = ask_text(c, length, flags);
    if (optional || !field.empty() || c.hung_up) return;
    set_heart_color(c, 6);
    put_text(c, "This information is required.\n");
    set_heart_color(c, 0);
  }
}

int birth_year_of(int answer, int year_now) {
  int year = answer;
  if (answer >= 0 && answer < 100) year = answer <= 30 ? 2000 + answer : 1900 + answer;
  return (year > 1900 && year <= year_now) ? year : 0;
}

int screen_lines_of(std::string_view answer) {
  answer = trim(answer);
  if (!all_digits(answer)) return 24;  // empty, or a sign without a number
  const int lines = parse_int(answer);
  if (lines == 0) return 0;
  return lines < 10 ? 24 : lines;
}

void ask_birth_date(Context& c, UserRecord& r) {
  int month = 0, day = 0, year = 0;
  // Month, day and year are asked one by one; a day the month lacks in that
  // year (February 30, April 31, February 29 of 1990) asks the date again.
  while (!c.hung_up) {
    while (!c.hung_up) {
      show_string(c, 28, "%pWhat month were you born (1-12): <");
      month = parse_int(ask_text(c, 2, kInputDigits));
      if (month >= 1 && month <= 12) break;
    }
    while (!c.hung_up) {
      show_string(c, 29, "%pWhat day were you born (1-31): <");
      day = parse_int(ask_text(c, 2, kInputDigits));
      if (day >= 1 && day <= 31) break;
    }
    while (!c.hung_up) {
      show_string(c, 30, "%pWhat year were you born (2-digit or 4-digit format): <");
      std::string answer = ask_text(c, 4, kInputDigits);
      if (!all_digits(answer)) continue;
      year = birth_year_of(parse_int(answer), current_year());
      if (year != 0) break;
    }
    if (c.hung_up || is_real_date(year, month, day)) break;
    put_textf(c, "\0036%d/%d/%d is not a date; please enter your birth date again.\0030\n", month, day, year);
  }
  if (c.hung_up) return;
  r.birth_month = month;
  r.birth_day = day;
  r.birth_year = year;
}

Charset ask_charset(Context& c) {
  // The same box drawn in both sets: the caller picks the one that shows.
  static constexpr std::string_view kSample = "\xC9\xCD\xCD\xCB\xCD\xCD\xBB";
  const Charset guess = c.terminal.charset == kCharsetUtf8 ? kCharsetUtf8 : kCharsetCp437;
  put_text(c, "\n\0030Which line shows a small box drawn with double lines?\n  1) ");
  put_binary(c, kSample);
  put_text(c, "  IBM PC (CP437)\n  2) ");
  put_binary(c, cp437_to_utf8(kSample));
  put_text(c, "  Unicode (UTF-8)\n");
  put_textf(c, "\0030Your choice (1-2) [%d]: ", guess == kCharsetUtf8 ? 2 : 1);
  const int key = get_hotkey(c, "12\r");
  const Charset chosen = key == '1' ? kCharsetCp437 : key == '2' ? kCharsetUtf8 : guess;
  set_session_charset(c, chosen);
  return chosen;
}

int new_user_signup(Context& c) {
  const Config& conf = cfg();

  // 1. The new-user password, when the board has one.
  if (!conf.NewUserPassword.empty()) {
    bool passed = false;
    for (int tries = 0; tries < 3 && !passed && !c.hung_up; ++tries) {
      show_string(c, 7, "\0036Please enter the new user password: <");
      passed = equals_nocase(ask_text(c, kNewUserPasswordMax, kInputUpper | kInputHidden), conf.NewUserPassword);
    }
    if (!passed) return 0;
  }

  // 2. Introduction and the record.
  newline(c);
  show_text_file(c, "NEWUSER.TXT");
  UserRecord r;
  new_user_defaults(r);
  // The terminal just detected, not a blanket ANSI default: a caller whose
  // client showed no ANSI would otherwise get escape codes from now on.
  r.video_mode = c.terminal.video_mode;

  // 3-4. Name, then the real name when handles are allowed.
  r.handle = ask_new_name(c);
  if (r.handle.empty()) return 0;
  show_string(c, 304, "\0030OK");
  if (conf.AllowHandles) {
    while (r.real_name.empty() && !c.hung_up) {
      show_string(c, 305, "\0030Please enter your full real name.");
      show_string(c, 306, "\0030Real Name: <");
      r.real_name = ask_text(c, kRealNameMax, kInputCapitalise);
    }
  } else {
    r.real_name = r.handle;
  }

  // 5-7. Address, birth date, screen lines.
  ask_field(c, 307, "\0030Address:   <", r.address, 40, kInputCapitalise, conf.AddressOptional);
  ask_field(c, 308, "\0030City:      <", r.city, 30, kInputCapitalise, conf.CityOptional);
  ask_field(c, 309, "\0030State:     <", r.state, 10, kInputUpper, conf.StateOptional);
  ask_field(c, 310, "\0030Zip Code:  <", r.zip, 10, kInputUpper, conf.AddressOptional);
  ask_field(c, 311, "\0030Voice Phone: <", r.voice_phone, 20, 0, conf.PhoneOptional);
  ask_field(c, 312, "\0030Data Phone:  <", r.data_phone, 20, 0, conf.PhoneOptional);
  ask_birth_date(c, r);
  show_string(c, 313, "\n\0030How many lines can your screen display? (0=continuous) [24] <");
  r.page_length = screen_lines_of(ask_text(c, 3, kInputDigits));
  r.charset = ask_charset(c);

  // 8. Password: only its hash is kept.
  const std::string password = ask_new_password(c);
  if (password.empty() || c.hung_up) return 0;
  if (!set_password(r, password)) {
    log_line(c.channel, "Cannot hash the password of new user %s", r.handle.c_str());
    return 0;
  }

  // 9. Sysops of other boards may get more.
  if (conf.AutoSysopSL > 0) {
    show_string(c, 318, "\0030Are you a BBS sysop?<");
    if (ask_yes_no(c, 0) == 1) {
      r.security_level = conf.AutoSysopSL;
      r.daily_minutes = conf.AutoSysopTime;
      show_string(c, 319, "\0030Your time has been extended and your access upgraded.");
    }
  }
  if (c.hung_up) return 0;

  // 10. The account. The name check and the append are one step under the
  // file lock; a name taken meanwhile is asked again.
  show_string(c, 320, "\n\0037Creating account...");
  r.last_address = cut(c.shown.remote_address, 48);
  int number = 0;
  const int records_before = user_count();
  for (;;) {
    number = append_user_if_available(r);
    if (number != 0) break;
    newline(c);
    show_string(c, 303, "\0036Sorry, that ID is already in use or reserved.");
    r.handle = ask_new_name(c);
    if (r.handle.empty()) return 0;
    if (!conf.AllowHandles) r.real_name = r.handle;
  }
  if (number < 0) {
    log_line(c.channel, "Cannot write the account of new user %s", r.handle.c_str());
    return 0;
  }
  // A reused slot may still hold what an account deleted before (by hand,
  // or by an older version) left under the number: the new account starts
  // clean.
  if (number <= records_before) {
    if (auto forget = services().forget_account) forget(number);
  }
  show_string(c, 321, "\n\0030Your name is %s.", {r.handle});
  show_string(c, 322, "\0030Your user # is %s.", {std::to_string(number)});
  // The password is never shown back: one '*' per character.
  show_string(c, 323, "\0030Your password is %s.", {std::string(password.size(), '*')});
  show_string(c, 324,
              "\n\0030Please write this information down.\n\0030You will need it to log back in next time!\n");
  show_string(c, 325, "\0037Initializing...<");

  // 11. The caller is logged on as the new user.
  if (!claim_user_session(c, r)) return 0;
  show_string(c, 326, "\n\0036Done.\n");
  log_line(c.channel, "New user: %s (#%d) from %s", r.handle.c_str(), number, c.shown.remote_address.c_str());

  // 12-14. Welcome mail, account settings, forced feedback.
  if (conf.NewUserEmail) {
    const std::string welcome = read_text_file("NEWUMAIL.TXT");
    auto send = services().welcome_mail;
    if (!welcome.empty() && send && send(c, number, welcome)) c.user.flags |= kUserFlagWelcomeMailSent;
  }
  show_string(c, 327, "\0030Change account settings before proceeding?<");
  if (ask_yes_no(c, 0) == 1) {
    if (auto step = services().logon_account_defaults) step(c);
  }
  if (conf.ForceFeedback) {
    show_string(c, 397, "\n\0036You must leave feedback to the sysop.\n");
    if (auto step = services().logon_forced_feedback) step(c);
  }

  // 15.
  save_session_user(c);
  return number;
}

}  // namespace tarq
