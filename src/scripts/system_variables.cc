#include "scripts/system_variables.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/shell_quote.h"
#include "core/util/strings.h"
#include "scripts/script_database.h"
#include "scripts/script_values.h"
#include "session/time_limits.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// The letter variables the built-in functions take their arguments from.
constexpr int kX = ('X' - 'A') * 10;
constexpr int kY = ('Y' - 'A') * 10;
constexpr int kZ = ('Z' - 'A') * 10;

using Reader = std::string (*)(Context& c, ScriptState& s, int n);
// Writes the new value into the session's record; the table saves it.
using Writer = void (*)(Context& c, ScriptState& s, int n, std::string_view value);

struct SystemVariableRow {
  int first;
  int last;
  Reader read;
  Writer write = nullptr;
};

const std::string& X(ScriptState& s) { return s.vars.letters[kX]; }
const std::string& Y(ScriptState& s) { return s.vars.letters[kY]; }
const std::string& Z(ScriptState& s) { return s.vars.letters[kZ]; }

std::string num(double v) { return format_number(v); }
int64_t whole(std::string_view v) { return to_int64(numeric_value(v)); }
int32_t int32_of(std::string_view v) {
  int64_t n = whole(v);
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

std::tm local_now() {
  time_t t = static_cast<time_t>(now_seconds());
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string heart_of(int color) {
  std::string out = "\x03";
  out.push_back(color < 10 ? static_cast<char>('0' + color) : static_cast<char>('A' + color - 10));
  return out;
}

void set_video_mode(Context& c, int mode) {
  c.terminal.video_mode = std::clamp(mode, 0, 4);
  c.terminal.ansi = (c.terminal.video_mode > 0 || c.local) ? 1 : 0;
}

// Text fields of the caller's record, by system variable number.
std::string* user_text(UserRecord& u, int n) {
  switch (n) {
    case 51: return &u.handle;
    case 52: return &u.real_name;
    case 59: return &u.expiration;
    case 80: return &u.address;
    case 81: return &u.city;
    case 82: return &u.state;
    case 83: return &u.zip;
    case 84: return &u.voice_phone;
    case 85: return &u.data_phone;
    default: break;
  }
  if (n >= 61 && n <= 68) return &u.extra[static_cast<size_t>(n - 61)];
  return nullptr;
}
size_t user_text_width(int n) {
  switch (n) {
    case 59: return 8;
    case 81: return 30;
    case 82: case 83: return 10;
    case 84: case 85: return 20;
    default: return 40;
  }
}

int32_t* user_number(UserRecord& u, int n) {
  switch (n) {
    case 54: return &u.security_level;
    case 55: return &u.daily_minutes;
    case 56: return &u.access_flags;
    case 57: return &u.flags;
    case 58: return &u.credits;
    case 60: return &u.page_length;
    case 74: return &u.files_downloaded;
    case 75: return &u.kb_downloaded;
    case 76: return &u.files_uploaded;
    case 77: return &u.kb_uploaded;
    case 78: return &u.emails_sent;
    case 79: return &u.posts;
    case 87: return &u.birth_month;
    case 88: return &u.birth_day;
    case 89: return &u.birth_year;
    default: return nullptr;
  }
}

std::string read_user_text(Context& c, ScriptState&, int n) { return *user_text(c.user, n); }
void write_user_text(Context& c, ScriptState&, int n, std::string_view v) {
  *user_text(c.user, n) = std::string(v.substr(0, user_text_width(n)));
}
std::string read_user_number(Context& c, ScriptState&, int n) {
  int32_t v = *user_number(c.user, n);
  // The flag sets read as unsigned bit sets.
  if (n == 56 || n == 57) return std::to_string(static_cast<uint32_t>(v));
  return std::to_string(v);
}
void write_user_number(Context& c, ScriptState&, int n, std::string_view v) {
  int32_t value = (n == 56 || n == 57) ? static_cast<int32_t>(static_cast<uint32_t>(whole(v))) : int32_of(v);
  *user_number(c.user, n) = value;
}

std::string function_of_x(Context&, ScriptState& s, int n) {
  const std::string& x = X(s);
  double xv = numeric_value(x);
  switch (n) {
    case 0: {
      int64_t code = to_int64(xv);
      if (code == 0) return {};
      return std::string(1, static_cast<char>(code & 0xFF));
    }
    case 1: return x.empty() ? "0" : std::to_string(static_cast<unsigned char>(x[0]));
    case 2: return num(std::sqrt(xv));
    case 3: return num(std::trunc(xv));
    case 4: return num(std::fabs(xv));
    case 5: return to_upper(x);
    case 6: {
      unsigned r = 0;
      // A script's dice need no secrecy, only spread.
      static thread_local uint32_t seed = static_cast<uint32_t>(monotonic_ms()) * 2654435761u + 1;
      seed = seed * 1103515245u + 12345u;
      r = (seed >> 16) & 0x7FFF;
      double v = r / 32768.0;
      if (is_number(x) && xv != 0) v *= xv;
      return num(v);
    }
    case 7: return std::to_string(x.size());
    case 8: {
      size_t at = x.find(Y(s));
      return at == std::string::npos ? "0" : std::to_string(at + 1);
    }
    case 9: {
      int64_t y = whole(Y(s));
      if (y <= 0) return {};
      return x.substr(0, static_cast<size_t>(std::min<int64_t>(y, static_cast<int64_t>(x.size()))));
    }
    case 10: {
      int64_t y = std::max<int64_t>(whole(Y(s)), 1);
      if (y > static_cast<int64_t>(x.size())) return {};
      std::string rest = x.substr(static_cast<size_t>(y - 1));
      if (Z(s).empty()) return rest;
      int64_t z = whole(Z(s));
      if (z <= 0) return {};
      return rest.substr(0, static_cast<size_t>(std::min<int64_t>(z, static_cast<int64_t>(rest.size()))));
    }
    case 11: {
      int64_t y = whole(Y(s));
      if (y <= 0) return {};
      if (y >= static_cast<int64_t>(x.size())) return x;
      return x.substr(x.size() - static_cast<size_t>(y));
    }
    case 27: return to_lower(x);
    case kShellQuoteVariable: return shell_quote(x);
    default: return {};
  }
}

std::string session_value(Context& c, ScriptState& s, int n) {
  const Config& conf = cfg();
  switch (n) {
    case 12: return std::to_string(c.channel);
    case 13: return "\r\n";
    case 14: {
      std::tm tm = local_now();
      return format("%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    }
    case 15: {
      std::tm tm = local_now();
      char buf[64];
      std::strftime(buf, sizeof buf, "%B %d, %Y", &tm);
      return buf;
    }
    case 16: {
      std::tm tm = local_now();
      return format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    case 17: case 28: return "0";
    case 18: return "Local";
    case 19: return conf.BBSName;
    case 20: return conf.SysOp;
    case 21: return "YN\r";
    case 22: return s.db.status;
    case 23: return std::to_string(c.terminal.video_mode);
    case 24: return c.local ? "0" : "115200";
    case 25: return conf.Text;
    case 26: return conf.Data;
    case 29: return conf.SysopAvailable ? "1" : "0";
    case 30: return "\x03" "0";
    case 31: return "\x03" "6";
    case 32: return "\x03" "5";
    case 33: return "\x03" "2";
    case 34: return "\x03" "7";
    case 35: return "\x03" "B";
    case 36: return "\x03" "1";
    case 37: case 38: return "\x03" "U";
    case 39: return heart_of(c.user.colors[kColorBase]);
    case 40: return heart_of(c.user.colors[kColorPrompt]);
    case 41: return heart_of(c.user.colors[kColorInput]);
    case 50: return std::to_string(c.user.number);
    case 53: return std::to_string(c.user.video_mode);
    case 69: return std::to_string(c.user.calls);
    case 70: return std::to_string(c.user.total_minutes + minutes_online(c));
    case 71: return std::to_string(minutes_online(c));
    case 72: return std::to_string(time_left(c));
    case 73: {
      const std::string& d = c.user.last_call_date;
      return d.size() == 8 ? d.substr(2) : d;
    }
    case 86: return std::to_string(user_age(c.user.birth_year, c.user.birth_month, c.user.birth_day, now_seconds()));
    case 141: {
      std::lock_guard<std::mutex> g(c.shown_lock);
      return c.shown.remote_address;
    }
    default: return {};
  }
}

void write_video_mode(Context& c, ScriptState&, int, std::string_view v) { set_video_mode(c, int32_of(v)); }
void write_user_video_mode(Context& c, ScriptState&, int, std::string_view v) {
  c.user.video_mode = std::clamp(int32_of(v), 0, 4);
  set_video_mode(c, c.user.video_mode);
}

std::string read_database(Context& c, ScriptState& s, int n) { return database_variable(c, s, n); }

// Rows in number order; a number in no row reads as empty text.
constexpr SystemVariableRow kSystemVariables[] = {
    {0, 11, function_of_x},
    {12, 22, session_value},
    {23, 23, session_value, write_video_mode},
    {24, 26, session_value},
    {27, 27, function_of_x},
    {28, 41, session_value},
    {kShellQuoteVariable, kShellQuoteVariable, function_of_x},
    {50, 50, session_value},
    {51, 52, read_user_text, write_user_text},
    {53, 53, session_value, write_user_video_mode},
    {54, 58, read_user_number, write_user_number},
    {59, 59, read_user_text, write_user_text},
    {60, 60, read_user_number, write_user_number},
    {61, 68, read_user_text, write_user_text},
    {69, 73, session_value},
    {74, 79, read_user_number, write_user_number},
    {80, 85, read_user_text, write_user_text},
    {86, 86, session_value},
    {87, 89, read_user_number, write_user_number},
    {90, 117, read_database},
    {141, 141, session_value},
};

const SystemVariableRow* row_of(int n) {
  for (const SystemVariableRow& r : kSystemVariables)
    if (n >= r.first && n <= r.last) return &r;
  return nullptr;
}

}  // namespace

std::string system_variable(Context& context, ScriptState& state, int number) {
  const SystemVariableRow* r = row_of(number);
  return r ? r->read(context, state, number) : std::string();
}

void set_system_variable(Context& context, ScriptState& state, int number, std::string_view value) {
  const SystemVariableRow* r = row_of(number);
  if (!r || !r->write) return;
  r->write(context, state, number, value);
  save_session_user(context);
}

}  // namespace tarq
