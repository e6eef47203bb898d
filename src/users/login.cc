#include "users/login.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/thread.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "core/version.h"
#include "session/charset.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/session_driver.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "session/terminal_types.h"
#include "session/time_limits.h"
#include "users/callers_log.h"
#include "users/login_admission.h"
#include "users/login_guard.h"
#include "users/passwords.h"
#include "users/signup.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr int kLoginTries = 4;
constexpr int kAnsiWaitMs = 2500;
constexpr int kAnsiStepMs = 20;  // how soon a reported terminal type is seen
constexpr int kDrainQuietMs = 50;
constexpr int kDrainMaxMs = 2000;  // a client that never stops sending

std::string local_hhmm() {
  time_t t = static_cast<time_t>(now_seconds());
  struct tm tm {};
  localtime_r(&t, &tm);
  char text[8];
  strftime(text, sizeof text, "%H:%M", &tm);
  return text;
}

// 1. ANSI by the cursor-position query on telnet; the console always has it.
void detect_terminal(Context& c) {
  if (c.local != 0) {
    c.terminal.ansi = 1;
    c.terminal.video_mode = 1;
    c.user.page_length = 24;
    cls(c);
    return;
  }
  show_string(c, 8, "\n\0031Checking for ANSI/RIP");
  put_bytes(c, "\033[6n");
  flush_output(c);
  // A terminal type that names an ANSI terminal is the answer too: a client
  // that reports one need not answer the query.
  bool ansi = false;
  const int64_t deadline = monotonic_ms() + kAnsiWaitMs;
  while (!ansi && !c.hung_up && monotonic_ms() < deadline) {
    ansi = terminal_type_is_ansi(c.terminal.type) || get_key(c, kAnsiStepMs) == kKeyCursorReport;
  }
  const int64_t drain_end = monotonic_ms() + kDrainMaxMs;
  while (!c.hung_up && monotonic_ms() < drain_end && get_key(c, kDrainQuietMs) >= 0) {
  }
  newline(c);
  c.terminal.ansi = c.terminal.video_mode = ansi ? 1 : 0;
  c.user.page_length = 24;
  if (ansi) cls(c);
}

// Waits for this attempt's turn (the delay that earlier failures from the
// address or on the account impose) reading and dropping keys, so a caller
// who hangs up meanwhile ends the session at once.
void wait_for_turn(Context& c, int user) {
  const int64_t turn = login_attempt_turn(c.shown.remote_address, user);
  for (int64_t left = turn - monotonic_ms(); left > 0 && !c.hung_up; left = turn - monotonic_ms()) {
    get_key(c, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
}

// The password check of an attempt, in turn and within the bound on checks
// running at once; the result counts for the address and the account.
bool password_matches(Context& c, UserRecord& record, std::string_view password) {
  wait_for_turn(c, record.number);
  bool ok;
  {
    PasswordCheckTurn slot;
    ok = check_password_and_upgrade(record, password);
  }
  login_result(c.shown.remote_address, record.number, ok);
  return ok;
}

// 5. Identifies the caller in up to four tries; true when admitted.
bool identify(Context& c) {
  const Config& conf = cfg();
  // An account the transport proved by its board password (SSH) skips the
  // Login: and Password: prompts once; every other check below still runs.
  std::string proven_handle = c.transport.login_handle;
  for (int tries = 0; tries < kLoginTries && !c.hung_up; ++tries) {
    const bool proven = !proven_handle.empty();
    std::string text = std::move(proven_handle);
    proven_handle.clear();
    if (!proven) {
      show_string(c, 2, "\0030Login: <");
      input_line_empty(c, text, 40, kInputCapitalise);
    }
    text = std::string(trim(text));
    if (text.empty()) continue;
    if (equals_nocase(text, "NEW")) {
      if (new_user_signup(c) > 0) return true;
      continue;
    }
    UserRecord scratch;
    const int number = find_user(text);
    if (number == 0 || load_user(number, scratch) != 0) {
      wait_for_turn(c, 0);
      login_result(c.shown.remote_address, 0, false);
      show_string(c, 4, "\n\0036Unknown user.");
      log_line(c.channel, "Unknown user '%s' from %s", text.c_str(), c.shown.remote_address.c_str());
      continue;
    }
    const UserRecord on_file = scratch;
    if (!proven) {
      show_string(c, 3, "\0030Password: <");
      std::string password;
      input_line_empty(c, password, 20, kInputUpper | kInputHidden);
      if (!password_matches(c, scratch, password)) {
        show_string(c, 5, "\n\0036Invalid password.");
        log_line(c.channel, "Invalid password for %s from %s", scratch.handle.c_str(), c.shown.remote_address.c_str());
        continue;
      }
    }
    if (is_sysop(scratch) && c.local == 0 && !conf.SystemPassword.empty()) {
      show_string(c, 6, "\0036System Password: <");
      std::string system_password;
      input_line_empty(c, system_password, 20, kInputUpper | kInputHidden);
      wait_for_turn(c, scratch.number);
      const bool system_ok = equals_nocase(system_password, conf.SystemPassword);
      login_result(c.shown.remote_address, scratch.number, system_ok);
      if (!system_ok) {
        show_string(c, 5, "\n\0036Invalid password.");
        log_line(c.channel, "Bad system password for %s from %s", scratch.handle.c_str(),
                 c.shown.remote_address.c_str());
        continue;
      }
    }
    // The check of other channels and logged_on are one step (the claim).
    if (!claim_user_session(c, scratch, &on_file)) {
      put_text(c, "\0036That account is already logged in on another channel.\n");
      continue;
    }
    return true;
  }
  return false;
}

// An account that still carries a generated password chooses its own now.
void force_password_change(Context& c) {
  if (!c.user.must_change_password) return;
  put_text(c, "\n\0036Your password was issued to you; please choose your own now.\n");
  const std::string password = ask_new_password(c);
  if (password.empty() || !set_password(c.user, password)) {
    hang_up(c);
  }
  save_session_user(c);
  log_line(c.channel, "%s changed the initial password", c.user.handle.c_str());
}

}  // namespace

bool in_network_window(std::string_view low, std::string_view high, std::string_view now) {
  if (low == high) return false;
  if (low < high) return low <= now && now < high;
  return now >= low || now < high;
}

std::string login(Context& c) {
  const Config& conf = cfg();

  // 1-2. Terminal and banner.
  detect_terminal(c);
  set_session_charset(c, guessed_charset(c));
  put_text(c, format("\003U%s \0031%s %s\0030 - \0032%s\0030\n", kProductName, "v", kProductVersion,
                     conf.BBSName.c_str()));
  put_text(c, format("\0030Connected on channel %d.\n\n", c.channel));
  show_menu_file(c, "LOGIN");

  // 3. Network calls only.
  if (in_network_window(conf.NetLowTime, conf.NetHighTime, local_hhmm())) {
    show_string(c, 399,
                "\nFrom %s, this system accepts network calls only.\nWe welcome you to call back later.\n",
                {conf.NetLowTime});
    hang_up(c);
  }

  // 4-5. Who is calling.
  set_activity(c, "Logging in");
  show_string(c, 1, "\0030Please enter your handle or user number.\n\0030Enter NEW if you are a new user.\n");
  bool admitted = false;
  if (c.local == 2 && c.user.number > 0) {
    admitted = claim_user_session(c, c.user);
  } else {
    admitted = identify(c);
  }
  if (!admitted) {
    put_text(c, "\nGoodbye.\n");
    hang_up(c);
  }

  // 6. A sysop from outside works at level 254 unless the board allows more.
  // The record keeps its level (stored_security_level); every save writes it.
  if (c.local == 0 && remote_security_level(c.user, conf.AllowRemoteSysop) != c.user.security_level) {
    c.stored_security_level = c.user.security_level;
    c.user.security_level = remote_security_level(c.user, conf.AllowRemoteSysop);
  }
  force_password_change(c);

  // 7. Counters of the call.
  UserRecord& u = c.user;
  const std::string today = today_yyyymmdd();
  if (u.last_call_date != today) u.minutes_today = 0;
  u.last_call_date = today;
  if (u.calls < std::numeric_limits<int32_t>::max()) ++u.calls;
  u.last_address = cut(c.shown.remote_address, 48);
  mark_logged_on(c);
  c.terminal.video_mode = u.video_mode;
  c.terminal.ansi = (c.local != 0 || c.terminal.video_mode > 0) ? 1 : 0;
  set_session_charset(c, static_cast<Charset>(u.charset));  // the caller's choice, when made

  // 8. Birthday check.
  if (u.verify_birthday && u.birth_year != 0) {
    UserRecord answer = u;
    ask_birth_date(c, answer);
    if (answer.birth_month != u.birth_month || answer.birth_day != u.birth_day ||
        answer.birth_year != u.birth_year) {
      log_line(c.channel, "Birthday verification failed for %s", u.handle.c_str());
      hang_up(c);
    }
  }
  u.verify_birthday = 0;

  // 9-10. Expiry and time.
  if (!u.expiration.empty() && u.expiration < today) {
    show_string(c, 412, "\nWARNING! This account has expired.\nYour access and time will be severely limited.\n");
  }
  if (time_left(c) <= 0 && !is_sysop(u)) {
    show_string(c, 291, "\n\0036Time Expired.\n");
    c.logged_on = 0;
    hang_up(c);
  }

  // 11. The call is recorded.
  save_session_user(c);
  log_caller(c);
  stats_count(kStatLogons);
  const std::string via = c.transport.via.empty() ? "" : " via " + c.transport.via;
  log_line(c.channel, "%s (#%d) logged on from %s%s", u.handle.c_str(), u.number, c.shown.remote_address.c_str(),
           via.c_str());
  set_activity(c, "Logging on");

  // 12-13. Polls, then the start-up script or the notices and the mail check.
  const Services& with = services();
  if (conf.AutoCheckPolls && with.logon_polls) with.logon_polls(c);
  std::string start_menu;
  const bool has_start = find_file("START.V", {conf.Scripts, conf.Main}).has_value();
  if (!has_start || !with.start_script || with.start_script(c, start_menu) < 0) {
    if (with.logon_notices) with.logon_notices(c);
    if (with.logon_new_mail_check) with.logon_new_mail_check(c);
  }

  // 14-15. The menus follow (services().session), then the logoff.
  return start_menu.empty() ? "MAIN" : start_menu;
}

int logoff(Context& c, bool confirm) {
  if (confirm) {
    show_string(c, 282, "\n\0036Confirm - Log Off?<");
    if (ask_yes_no(c, 1) != 1) return 0;
  }
  show_string(c, 281, "\n\0036Session length: %s minutes\n", {std::to_string(minutes_online(c))});
  if (!show_menu_file(c, "LOGOFF")) {
    put_text(c, format("\0031Thanks for calling %s!\0030\n", cfg().BBSName.c_str()));
  }
  flush_output(c);
  sleep_ms(500);
  hang_up(c);
}

}  // namespace tarq
