#include "community/account_defaults.h"

#include <array>

#include "community/time_bank.h"
#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "session/charset.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/string_table.h"
#include "session/text_codes.h"
#include "users/passwords.h"
#include "users/signup.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr int kPasswordMin = 3;
constexpr int kPasswordMax = 8;
constexpr int kCurrentPasswordMax = 20;
constexpr size_t kMacroMax = 78;

constexpr std::array<const char*, kUserColorCount> kRoleNames = {
    "Base", "Prompt", "Input", "Line", "Pull-down menus", "Pull-down select", "Header info"};
constexpr std::string_view kColourKeys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string on_off(bool on) { return on ? "On" : "Off"; }

std::string dollars(long long cents) {
  return format("%lld.%02lld", cents / 100, cents % 100);
}

const char* charset_name(const Context& c) {
  if (c.user.charset == kCharsetUtf8) return "UTF-8";
  if (c.user.charset == kCharsetCp437) return "CP437";
  return session_sends_utf8(c) ? "UTF-8 (guessed)" : "CP437 (guessed)";
}

std::string ask_hidden(Context& c, int length) {
  std::string answer;
  input_line_empty(c, answer, length, kInputUpper | kInputHidden);
  return answer;
}

void show_items(Context& c, const std::vector<std::string>& languages) {
  const UserRecord& u = c.user;
  newline(c);
  // The screen is counted from here: its 20 lines leave the last answers
  // in view on a 24-line screen, so only a shorter page pauses inside it.
  c.output.line_count = 0;
  show_string(c, 233, "\0036%handle's user account defaults");
  show_string(c, 223, "%b1. Video Mode          [\0036%s%b]", {video_mode_name(u.video_mode)});
  show_string(c, 224, "%b2. Expert Mode         [\0036%s%b]", {on_off(u.flags & kUserFlagExpert)});
  show_string(c, 225, "%b3. Page Breaks         [\0036%s%b]",
              {u.page_length > 0 ? std::to_string(u.page_length) : std::string("Continuous")});
  show_string(c, 226, "%b4. Password");
  show_string(c, 227, "%b5. Auto-Posts          [\0036%s%b]", {on_off(u.auto_posts)});
  show_string(c, 228, "%b6. Ctrl-A user macro\n7. Ctrl-B user macro\n8. ANSI Color Set-Up");
  show_string(c, 229, "%b9. Full Screen Editor  [\0036%s%b]", {on_off(u.flags & kUserFlagFullScreenEditor)});
  show_string(c, 230, "%bA. Mailbox: <");
  if (!u.forward_to.empty()) {
    show_string(c, 231, "\0036Mail Forwarded to <");
    put_text(c, u.forward_to + "\n");
  } else {
    show_string(c, 232, "%bNot Forwarded.");
  }
  show_string(c, 234, "%bB. Security Clearances");
  show_string(c, 235, "%bC. Long Distance Cost ($%s/min) <", {dollars(u.ld_rate)});
  show_string(c, 236, "($%s used)", {dollars(static_cast<long long>(u.ld_rate) * u.ld_minutes)});
  show_string(c, 237, "%bD. Sort File Lists     [\0036%s%b]",
              {u.sort_alphabetical ? "Alphabetical" : "Numerical"});
  show_string(c, 238, "%bE. Time Bank           [\0036%s%b]", {format("%d min", u.time_bank)});
  show_string(c, 239, "%bF. File Listings Style [\0036%s%b]", {list_style_name(u.list_style)});
  put_textf(c, "%sG. Character Set       [\0036%s%s]\n", heart_code(u.colors[kColorBase]).c_str(),
            charset_name(c), heart_code(u.colors[kColorBase]).c_str());
  if (languages.size() > 1) {
    const size_t n = static_cast<size_t>(u.language) < languages.size() ? u.language : 0;
    put_textf(c, "%sL. Language           [\0036%s%s]\n", heart_code(u.colors[kColorBase]).c_str(),
              languages[n].c_str(), heart_code(u.colors[kColorBase]).c_str());
  }
  show_string(c, 240, "%bQ. Quit");
  show_string(c, 241, "%p:<");
}

void choose_video_mode(Context& c) {
  show_string(c, 254, "%b\n1) ASCII\n2) ANSI\n3) ANSI Enhanced\n4) RIP Graphics\n5) Quixgram\nQ) Quit\n\n%p:<");
  const int key = get_hotkey(c, "12345Q\r");
  if (key < '1' || key > '5') return;
  const int mode = key - '1';
  c.user.video_mode = mode;
  c.terminal.video_mode = mode;
  // Plain text on a telnet line; the console always shows colour.
  if (mode == 0 && !c.local) {
    c.terminal.ansi = 0;
    c.output.current_color = -1;
  } else {
    c.terminal.ansi = 1;
  }
}

void ask_page_breaks(Context& c) {
  show_string(c, 255, "\n%pPage Breaks (0 for continuous): <");
  std::string answer;
  input_line_empty(c, answer, 3, kInputDigits);
  c.user.page_length = page_length_of(answer, c.user.page_length);
}

void edit_macro(Context& c, std::string& macro) {
  show_string(c, 259, "\n%pCurrent Macro:<");
  put_text(c, macro + "\n");
  show_string(c, 260, "%pEnter new macro?<");
  if (ask_yes_no(c, 0) != 1) return;
  show_string(c, 261, "%pEnter your new macro now. Press Ctrl-Z to end.");
  std::string typed;
  while (typed.size() < kMacroMax && !c.hung_up) {
    const int key = get_key(c);
    if (key < 0 || key == kCtrlZ) break;
    if (key == kCtrlA || key == kCtrlB || key > 255) continue;
    if (key == '\r') {
      typed += '\r';
      newline(c);
    } else if ((key == kBackspace || key == kDel) && !typed.empty()) {
      typed.pop_back();
      put_bytes(c, "\b \b");
    } else {
      typed += static_cast<char>(key);
      put_bytes(c, std::string(1, static_cast<char>(key)));
    }
  }
  newline(c);
  if (!c.hung_up) macro = typed;
}

void ask_forwarding(Context& c) {
  show_string(c, 253, "\n%pForward Mail?<");
  if (ask_yes_no(c, 0) != 1) {
    c.user.forward_to.clear();
    return;
  }
  put_text(c, "Forward to (handle or #): ");
  std::string answer;
  input_line_empty(c, answer, 40, 0);
  const int target = find_user(answer);
  UserRecord to;
  if (target > 0 && target != c.user.number && load_user(target, to) == 0) c.user.forward_to = to.handle;
}

void ask_long_distance(Context& c) {
  show_string(c, 250, "\n%pClear current accumulated Long Distance used?<");
  if (ask_yes_no(c, 0) == 1) c.user.ld_minutes = 0;
  show_string(c, 251, "%pEnter new Long Distance rate?<");
  if (ask_yes_no(c, 0) != 1) return;
  show_string(c, 252, "%pLong Distance rate (cents per minute): <");
  std::string answer;
  input_line_empty(c, answer, 4, kInputDigits);
  if (!trim(answer).empty()) c.user.ld_rate = std::max(0, parse_int(answer));
}

void choose_language(Context& c, const std::vector<std::string>& languages) {
  for (;;) {
    for (size_t i = 0; i < languages.size(); ++i) put_textf(c, "%d) %s\n", static_cast<int>(i + 1), languages[i].c_str());
    show_string(c, 85, "\n%pPlease select language (? to relist): <");
    std::string answer;
    get_number_or_key(c, "?\r", static_cast<int>(languages.size()), answer, 8);
    if (answer == "?") continue;
    const int n = parse_int(answer);
    if (n >= 1 && n <= static_cast<int>(languages.size())) c.user.language = n - 1;
    return;
  }
}

}  // namespace

const char* video_mode_name(int mode) {
  static constexpr const char* kNames[] = {"ASCII", "ANSI", "ANSI Enhanced", "RIP Graphics", "Quixgram"};
  return mode >= 0 && mode < 5 ? kNames[mode] : kNames[0];
}

const char* list_style_name(int style) {
  static constexpr const char* kNames[] = {"Single Line", "Double Line", "Double + Extended"};
  return style >= 0 && style < 3 ? kNames[style] : kNames[0];
}

int page_length_of(std::string_view answer, int keep) {
  answer = trim(answer);
  if (answer.empty()) return keep;
  const int lines = std::max(0, parse_int(answer));
  return lines >= 1 && lines <= 9 ? 10 : lines;
}

bool change_password(Context& c) {
  // The current password first: a session left open must not let a passer-by
  // take the account over.
  put_text(c, expand_codes(c, "%p\nEnter Current Password: ", {}));
  if (!check_password(c.user, ask_hidden(c, kCurrentPasswordMax))) {
    if (!c.hung_up) log_line(c.channel, "Password change refused for %s: wrong current password", c.user.handle.c_str());
    show_string(c, 258, "\0036Password change aborted.");
    return false;
  }
  show_string(c, 256, "%p\nEnter New Password:  <");
  const std::string first = ask_hidden(c, kPasswordMax);
  if (first.size() >= static_cast<size_t>(kPasswordMin)) {
    show_string(c, 257, "%pVerify New Password: <");
    const std::string second = ask_hidden(c, kPasswordMax);
    if (equals_nocase(first, second) && set_password(c.user, first)) {
      save_session_user(c);
      log_line(c.channel, "%s changed the password", c.user.handle.c_str());
      put_text(c, "\0036Password changed.\0030\n");
      return true;
    }
  }
  show_string(c, 258, "\0036Password change aborted.");
  return false;
}

void colour_setup(Context& c) {
  while (!c.hung_up) {
    show_string(c, 270, "\0030Color Definitions:\n");
    for (size_t role = 0; role < kUserColorCount; ++role) {
      const std::string builtin = format("\0030%d. %s color: %%s <", static_cast<int>(role + 1), kRoleNames[role]);
      const std::string sample = heart_code(c.user.colors[role]) + "Sample Text\0030";
      show_string(c, 271 + static_cast<int>(role), builtin, {sample});
      newline(c);
    }
    show_string(c, 278, "\0030Q. Quit\n\n:<");
    const int key = get_hotkey(c, "1234567Q\r");
    if (key < '1' || key > '7') break;
    const int role = key - '1';
    show_string(c, 280, "\n\0030%s color:\n", {kRoleNames[role]});
    for (size_t i = 0; i < kColourKeys.size(); ++i) {
      put_textf(c, "%c) %sSample Text\0030%s", kColourKeys[i], heart_code(static_cast<int>(i)).c_str(),
                i % 4 == 3 ? "\n" : "  ");
    }
    put_text(c, "\nChoice: ");
    const int choice = get_hotkey(c, std::string(kColourKeys) + "\r");
    const size_t at = choice > 0 ? kColourKeys.find(static_cast<char>(choice)) : std::string_view::npos;
    if (choice != '\r' && at != std::string_view::npos) c.user.colors[role] = static_cast<uint8_t>(at);
  }
  save_session_user(c);
}

void security_clearances(Context& c) {
  const Config& conf = cfg();
  const int level = c.user.security_level;
  show_string(c, 139, "\n\0036Security Level: %s%b\n", {std::to_string(level)});
  struct Clearance {
    int threshold;
    int number;
    const char* text;
  };
  const Clearance rows[] = {
      {conf.Autopost, 140, "%handle may write autoposts."},
      {conf.EmailOthers, 141, "%handle may send email to other users."},
      {conf.EmailSysopAttach, 142, "%handle may send email w/ attached files to SysOp."},
      {conf.EmailOtherAttach, 143, "%handle may send email w/ attached files to others."},
      {conf.CarbonCopy, 145, "%handle may send email carbon-copies."},
      {conf.MultiMail, 146, "%handle may send multi-mail."},
  };
  for (const Clearance& row : rows)
    if (level >= row.threshold) show_string(c, row.number, row.text);
  if (c.user.ratio_exempt || conf.Ratio <= 0) show_string(c, 147, "%handle is ratio exempt.");
  put_text(c, "\0030");
}

void account_defaults(Context& c) {
  set_activity(c, "Account Defaults");
  const std::vector<std::string> languages = list_languages();
  std::string keys = "123456789ABCDEFGQ\r";
  if (languages.size() > 1) keys += 'L';
  while (!c.hung_up) {
    show_items(c, languages);
    const int key = get_hotkey(c, keys);
    switch (key) {
      case '1': choose_video_mode(c); break;
      case '2': c.user.flags ^= kUserFlagExpert; break;
      case '3': ask_page_breaks(c); break;
      case '4': change_password(c); break;
      case '5': c.user.auto_posts = c.user.auto_posts ? 0 : 1; break;
      case '6': edit_macro(c, c.user.macro_a); break;
      case '7': edit_macro(c, c.user.macro_b); break;
      case '8':
        if (c.terminal.ansi) colour_setup(c);
        else put_text(c, "\0036Colour set-up requires ANSI.\n");
        break;
      case '9': c.user.flags ^= kUserFlagFullScreenEditor; break;
      case 'A': ask_forwarding(c); break;
      case 'B':
        security_clearances(c);
        press_any_key(c);
        break;
      case 'C': ask_long_distance(c); break;
      case 'D': c.user.sort_alphabetical = c.user.sort_alphabetical ? 0 : 1; break;
      case 'E': time_bank_menu(c); break;
      case 'F': c.user.list_style = (c.user.list_style + 1) % 3; break;
      case 'G': c.user.charset = static_cast<uint8_t>(ask_charset(c)); break;
      case 'L': choose_language(c, languages); break;
      default:
        save_session_user(c);
        return;
    }
    save_session_user(c);
  }
}

}  // namespace tarq
