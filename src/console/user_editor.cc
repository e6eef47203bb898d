#include "console/user_editor.h"

#include <algorithm>
#include <ctime>

#include "console/edit_form.h"
#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "users/passwords.h"
#include "users/user_db.h"
#include "users/user_merge.h"
#include "users/user_updates.h"

namespace tarq {

namespace {

enum class Edit { Text, Level, Flags, Password, Number, Flip, Pair, Unforward, Expiration };

struct UserFieldRow {
  char key;
  const char* label;
  Edit edit;
  std::string UserRecord::*text = nullptr;
  int32_t UserRecord::*number = nullptr;
  int32_t UserRecord::*number2 = nullptr;
  const char* prompt = nullptr;  // short name of a text, or the number's prompt
  const char* prompt2 = nullptr;
  int width = 0;
  int flags = 0;  // input_line flags
};

using U = UserRecord;
const UserFieldRow kRows[] = {
    {'a', "User Handle", Edit::Text, &U::handle, nullptr, nullptr, "Handle", nullptr, 40},
    {'b', "User Real Name", Edit::Text, &U::real_name, nullptr, nullptr, "Real name", nullptr, 40},
    {'c', "Address", Edit::Text, &U::address, nullptr, nullptr, "Address", nullptr, 40},
    {'d', "City", Edit::Text, &U::city, nullptr, nullptr, "City", nullptr, 30},
    {'e', "State", Edit::Text, &U::state, nullptr, nullptr, "State", nullptr, 10, kInputUpper},
    {'f', "Zip", Edit::Text, &U::zip, nullptr, nullptr, "Zip", nullptr, 10},
    {'g', "Security Level", Edit::Level, nullptr, &U::security_level, nullptr, "Security level"},
    {'h', "Access Flags", Edit::Flags, nullptr, &U::access_flags},
    {'i', "Flags", Edit::Flags, nullptr, &U::flags},
    {'j', "Password", Edit::Password, nullptr, nullptr, nullptr, "Password", nullptr, 20},
    {'k', "Phone 1", Edit::Text, &U::voice_phone, nullptr, nullptr, "Phone 1", nullptr, 20},
    {'l', "Phone 2", Edit::Text, &U::data_phone, nullptr, nullptr, "Phone 2", nullptr, 20},
    {'m', "MaxTime", Edit::Number, nullptr, &U::daily_minutes, nullptr, "Max time"},
    {'n', "Credits", Edit::Number, nullptr, &U::credits, nullptr, "Credits"},
    {'o', "Verify Birthday", Edit::Flip, nullptr, &U::verify_birthday},
    {'p', "Ratio Exempt?", Edit::Flip, nullptr, &U::ratio_exempt},
    {'q', "U/L", Edit::Pair, nullptr, &U::files_uploaded, &U::kb_uploaded, "Files uploaded", "KB uploaded"},
    {'r', "D/L", Edit::Pair, nullptr, &U::files_downloaded, &U::kb_downloaded, "Files downloaded",
     "KB downloaded"},
    {'s', "Unforward Mail", Edit::Unforward},
    {'t', "Expiration", Edit::Expiration},
};

constexpr const char* kLongPrompt =
    "\n[a-u] Edit  [1-8] Extra  [Enter] Next  [-] Prev  [/] Search  [V] Quick-validate  [!] Delete  "
    "[Q/Esc] Exit: ";
constexpr const char* kShortPrompt = "a-u,1-8 Edit Enter/- Next/Prev  / Search  V Validate  ! Delete  Q/Esc Exit: ";
constexpr int kRowsForLongPrompt = 27;
constexpr int kRowsForExtras = 26;

constexpr const char* kVideoModes[] = {"ASCII", "ANSI", "ANSI Enhanced", "RIP Graphics", "Quixgram"};

int age_in_years(const UserRecord& u) {
  if (u.birth_year <= 0) return 0;  // no birth date on record
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  int age = (t.tm_year + 1900) - u.birth_year;
  if (t.tm_mon + 1 < u.birth_month || (t.tm_mon + 1 == u.birth_month && t.tm_mday < u.birth_day)) --age;
  return std::clamp(age, 0, 999);
}

std::string value_text(const UserFieldRow& row, const UserRecord& u) {
  switch (row.edit) {
    case Edit::Text: return u.*row.text;
    case Edit::Level:
    case Edit::Number: return std::to_string(u.*row.number);
    case Edit::Flags: return flag_letters(u.*row.number);
    case Edit::Password: return password_state(u);
    case Edit::Flip:
      if (row.number == &U::verify_birthday) {
        return format("%s  (%02d/%02d/%04d, age %d)", u.verify_birthday ? "Yes" : "No", u.birth_month,
                      u.birth_day, u.birth_year, age_in_years(u));
      }
      return u.*row.number ? "Yes" : "No";
    case Edit::Pair: return format("%d files, %d KB", u.*row.number, u.*row.number2);
    case Edit::Unforward: return u.forward_to.empty() ? "(not forwarded)" : u.forward_to;
    case Edit::Expiration: return u.expiration.empty() ? "(never)" : u.expiration;
  }
  return {};
}

// "\n%s [%d]: " and up to 9 digits; false (value kept) for an empty answer.
bool ask_number(Context& c, const char* prompt, int32_t& value) {
  put_textf(c, "\n%s [%d]: ", prompt, value);
  std::string text;
  input_line_empty(c, text, 9, kInputDigits | kInputNoBar);
  if (text.empty()) return false;
  value = parse_int(text);
  return true;
}

void show_user(Context& c, const UserRecord& u) {
  cls(c);
  set_heart_color(c, 4);
  // The QWK node right sits in the title row so the record still fits 24 rows.
  put_textf(c, " User Editor - #%-5d %-26s u) QWK Network Node: %-3s \n", u.number,
            u.handle.empty() ? "(deleted)" : "", u.qwk_node ? "Yes" : "No");
  for (const UserFieldRow& row : kRows) {
    set_heart_color(c, 2);
    put_textf(c, "%c) ", row.key);
    set_heart_color(c, 1);
    put_textf(c, "%-17s", row.label);
    set_heart_color(c, 0);
    put_text(c, value_text(row, u));
    newline(c);
  }
  set_heart_color(c, 9);
  // Below 26 rows the extras' two rows would push the title out when a field
  // is edited; keys 1-8 still edit them, showing the value in their prompt.
  for (size_t i = 0; c.terminal.height >= kRowsForExtras && i < kUserExtraCount; ++i) {
    // 14 characters a value: four to a line then fill 79 columns, not 83.
    put_textf(c, "Ex%zu: %-14.14s%s", i + 1, u.extra[i].c_str(), i % 4 == 3 ? "\n" : " ");
  }
  const char* video = u.video_mode >= 0 && u.video_mode < 5 ? kVideoModes[u.video_mode] : "ASCII";
  // Cut to the window, so a long line does not wrap into a row of its own.
  const std::string stats = format("Page %d  Vid %s  Calls %d  Time %d min  Last %s  Posts %d  Email %d  First %s",
                                   u.page_length, video, u.calls, u.total_minutes, u.last_call_date.c_str(), u.posts,
                                   u.emails_sent, u.first_call_date.c_str());
  put_text(c, cut(stats, static_cast<size_t>(screen_columns(c))) + "\n");
}

// Edits one field; true when the record changed.
bool edit_field(Context& c, const UserFieldRow& row, UserRecord& u) {
  switch (row.edit) {
    case Edit::Text: {
      put_textf(c, "\n%s: ", row.prompt);
      std::string text = u.*row.text;
      input_line(c, text, row.width, row.flags | kInputNoBar);
      text = std::string(trim(text));
      if (row.text == &U::handle && !equals_nocase(text, u.handle)) {
        // An empty or taken handle would lose the account or make two
        // accounts answer to one name; deleting is the ! key.
        if (!handle_available(text)) {
          put_text(c, "That handle is not available.\n");
          press_any_key(c);
          return false;
        }
      }
      if (text == u.*row.text) return false;
      u.*row.text = text;
      return true;
    }
    case Edit::Level: {
      int32_t v = u.security_level;
      if (!ask_number(c, row.prompt, v)) return false;
      u.security_level = std::clamp(v, 0, 255);
      return true;
    }
    case Edit::Number:
      return ask_number(c, row.prompt, u.*row.number);
    case Edit::Flags: {
      put_text(c, "\nToggle which flags (letters, Enter to finish): ");
      std::string letters;
      input_line_empty(c, letters, 26, kInputUpper | kInputNoBar);
      u.*row.number = toggle_flags(u.*row.number, letters);
      return !letters.empty();
    }
    case Edit::Password: {
      put_textf(c, "\n%s: ", row.prompt);
      std::string text;
      input_line_empty(c, text, row.width, kInputUpper | kInputHidden | kInputNoBar);
      if (text.empty()) return false;
      if (!set_password(u, text)) {
        put_text(c, "The password was not changed.\n");
        press_any_key(c);
        return false;
      }
      return true;
    }
    case Edit::Flip:
      u.*row.number = u.*row.number ? 0 : 1;
      return true;
    case Edit::Pair: {
      bool a = ask_number(c, row.prompt, u.*row.number);
      bool b = ask_number(c, row.prompt2, u.*row.number2);
      return a || b;
    }
    case Edit::Unforward:
      if (u.forward_to.empty()) return false;
      u.forward_to.clear();
      return true;
    case Edit::Expiration: {
      put_textf(c, "\n%s: ", "Expiration (YYYYMMDD, blank = never)");
      std::string text = u.expiration;
      input_line(c, text, 8, kInputNoBar);
      bool digits = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char ch) {
        return ch >= '0' && ch <= '9';
      });
      if (!text.empty() && !digits) {
        put_text(c, "A date is eight digits: YYYYMMDD.\n");
        press_any_key(c);
        return false;
      }
      if (text == u.expiration) return false;
      u.expiration = text;
      return true;
    }
  }
  return false;
}

// Writes what the sysop changed since the record was read (`loaded`) onto
// the record as the file holds it now, so a session's saves made meanwhile
// stay; then hands the result to the user's session when online. A deletion
// writes the cleared record whole and removes what other subsystems keep
// under the number, so a new account given it starts clean.
void store_user(Context& c, UserRecord& u, UserRecord& loaded, bool deleted = false) {
  if (deleted) {
    if (save_user(u) != 0) return;
    loaded = u;
    if (auto forget = services().forget_account) forget(u.number);
  } else if (save_user_changes(loaded, u) != 0) {
    return;  // deleted or reused meanwhile: nothing of the edit is written
  }
  if (u.number == c.user.number && c.logged_on) {
    if (!deleted) apply_user_update(c, u, false);
  } else {
    offer_user_update(c, u, deleted);
  }
}

bool load_existing(int n, UserRecord& u, UserRecord& loaded) {
  UserRecord r;
  if (load_user(n, r) != 0) return false;
  u = r;
  loaded = std::move(r);
  return true;
}

// Step F: a user named by number, handle or real name, or picked from the
// users whose handle or real name contains the text. 0 when none is chosen.
int search_user(Context& c) {
  put_text(c, "\nUser number, handle or real name: ");
  std::string text;
  input_line_empty(c, text, 40, kInputNoBar);
  std::string_view wanted = trim(text);
  if (wanted.empty()) return 0;
  if (int n = find_user(wanted)) return n;
  const int count = user_count();
  for (int n = 1; n <= count; ++n) {
    UserRecord u;
    if (load_user(n, u) != 0 || u.handle.empty()) continue;
    if (find_nocase(u.handle, wanted) == std::string_view::npos &&
        find_nocase(u.real_name, wanted) == std::string_view::npos)
      continue;
    put_textf(c, "%s (#%d)", u.handle.c_str(), n);
    if (ask_yes_no(c, 1)) return n;
  }
  return 0;
}


}  // namespace

std::string password_state(const UserRecord& u) {
  return (u.password_hash.empty() && u.password.empty()) ? "(none)" : "(set)";
}

int32_t toggle_flags(int32_t flags, std::string_view letters) {
  uint32_t f = static_cast<uint32_t>(flags);
  for (char ch : letters) {
    char up = upper_char(ch);
    if (up >= 'A' && up <= 'Z') f ^= 1u << (up - 'A');
  }
  return static_cast<int32_t>(f);
}

std::string flag_letters(int32_t flags) {
  std::string out(26, '-');
  for (int i = 0; i < 26; ++i)
    if (static_cast<uint32_t>(flags) & (1u << i)) out[static_cast<size_t>(i)] = static_cast<char>('A' + i);
  return out;
}

const char* delete_refusal(const Context& editor, const UserRecord& u) {
  if (u.number == 1) return "User #1 is the sysop's account and cannot be deleted.\n";
  if (editor.logged_on && u.number == editor.user.number) return "You cannot delete your own account.\n";
  return nullptr;
}

void clear_user_record(UserRecord& u) {
  const int32_t number = u.number;
  u = UserRecord{};
  u.number = number;
}

void user_editor(Context& c, int start) {
  int count = user_count();
  if (count <= 0) {
    put_text(c, "No users.\n");
    return;
  }
  set_activity(c, "User Editor");
  PagePausesOff pauses(c);
  UserRecord u;
  UserRecord loaded;  // u as the file held it when read or last written
  if (start < 1 || start > count || !load_existing(start, u, loaded)) {
    if (!load_existing(1, u, loaded)) {
      put_text(c, "No users.\n");
      return;
    }
  }
  for (;;) {
    show_user(c, u);
    set_heart_color(c, c.user.colors[kColorPrompt]);
    // The long prompt takes three rows; a 25-row window gets one row.
    if (c.terminal.height >= kRowsForLongPrompt) put_text(c, kLongPrompt);
    else put_text(c, kShortPrompt);
    c.output.line_count = 0;
    int key = get_screen_key(c);
    if (key == kWindowResized) continue;  // the record is shown again for the new size
    if (key < 0) key = kEsc;  // the session is ending
    if (key > 255) continue;
    if (key >= 'a' && key <= 't') {
      if (edit_field(c, kRows[key - 'a'], u)) store_user(c, u, loaded);
      continue;
    }
    if (key == 'u') {
      u.qwk_node = u.qwk_node ? 0 : 1;
      store_user(c, u, loaded);
      continue;
    }
    if (key >= '1' && key <= '8') {
      const size_t i = static_cast<size_t>(key - '1');
      put_textf(c, "\n%s: ", format("Extra #%c", key).c_str());
      std::string text = u.extra[i];
      input_line(c, text, 40, kInputNoBar);
      if (text != u.extra[i]) {
        u.extra[i] = text;
        store_user(c, u, loaded);
      }
      continue;
    }
    if (key == 'V' || key == 'v') {
      put_text(c, "\nQuick validation presets:\n");
      const Config& conf = cfg();
      for (size_t i = 0; i < kQuickValidateCount; ++i)
        put_textf(c, "  %zu) SL %d, %d min\n", i, conf.QuickValidate[i].SL, conf.QuickValidate[i].Time);
      put_text(c, "Preset: ");
      int k = get_hotkey(c, "0123456789\r");
      if (k >= '0' && k <= '9') {
        u.security_level = std::clamp(conf.QuickValidate[static_cast<size_t>(k - '0')].SL, 0, 255);
        u.daily_minutes = conf.QuickValidate[static_cast<size_t>(k - '0')].Time;
        store_user(c, u, loaded);
      }
      continue;
    }
    if (key == '!') {
      if (const char* why = delete_refusal(c, u)) {
        put_textf(c, "\n%s", why);
        press_any_key(c);
        continue;
      }
      put_textf(c, "\nDelete %s", u.handle.c_str());
      if (!ask_yes_no(c, 0)) continue;
      log_line(c.channel, "User #%d %s deleted", u.number, u.handle.c_str());
      clear_user_record(u);
      store_user(c, u, loaded, true);
      continue;
    }
    if (key == '\r' || key == '+' || key == '-' || key == '/' || key == 'Q' || key == kEsc) {
      // Every change was written when it was made.
      if (key == 'Q' || key == kEsc) return;
      count = std::max(user_count(), 1);
      int next = u.number;
      if (key == '\r' || key == '+') next = u.number >= count ? 1 : u.number + 1;
      else if (key == '-') next = u.number <= 1 ? count : u.number - 1;
      else if (int found = search_user(c)) next = found;
      load_existing(next, u, loaded);
    }
  }
}

}  // namespace tarq
