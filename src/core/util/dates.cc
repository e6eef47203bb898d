#include "core/util/dates.h"

#include <ctime>
#include <mutex>

#include "core/util/strings.h"

namespace tarq {

static struct tm local_tm(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  localtime_r(&tt, &tm);
  return tm;
}

static std::string strftime_c(const char* fmt, int64_t t) {
  // Day and month names come from our own tables so the output is the C
  // locale's whatever the process locale is.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm = local_tm(t);
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'a': out += kDays[tm.tm_wday % 7]; break;
      case 'b': out += kMonths[tm.tm_mon % 12]; break;
      case 'd': out += format("%02d", tm.tm_mday); break;
      case 'm': out += format("%02d", tm.tm_mon + 1); break;
      case 'y': out += format("%02d", tm.tm_year % 100); break;
      case 'Y': out += format("%04d", tm.tm_year + 1900); break;
      case 'H': out += format("%02d", tm.tm_hour); break;
      case 'I': out += format("%02d", tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12); break;
      case 'M': out += format("%02d", tm.tm_min); break;
      case 'S': out += format("%02d", tm.tm_sec); break;
      case 'p': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
      default: out += '%'; out += *p; break;
    }
  }
  return out;
}

std::string date_yyyymmdd(int64_t t) { return strftime_c("%Y%m%d", t); }
std::string date_format(const char* form, int64_t t) { return strftime_c(form, t); }
int seconds_of_day(int64_t t) {
  struct tm tm = local_tm(t);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}
std::string date_mmddyy(int64_t t) { return strftime_c("%m/%d/%y", t); }
std::string date_long(int64_t t) { return strftime_c("%a %b %d %Y %I:%M %p", t); }
std::string date_time_iso(int64_t t) { return strftime_c("%Y-%m-%d %H:%M:%S", t); }
std::string date_strftime(const char* fmt, int64_t t) { return strftime_c(fmt, t); }

int user_age(int birth_year, int birth_month, int birth_day, int64_t now) {
  if (birth_year == 0) return 0;
  struct tm tm = local_tm(now);
  int age = tm.tm_year + 1900 - birth_year;
  int month = tm.tm_mon + 1;
  if (month < birth_month || (month == birth_month && tm.tm_mday < birth_day)) --age;
  return age < 0 ? 0 : age;
}

int64_t mktime_local(struct tm& tm) {
  // mktime reads TZ again on every call. glibc guards that with a lock of its
  // own that ThreadSanitizer cannot see, so our calls take one it can.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int64_t>(mktime(&tm));
}

int64_t local_time_of_day(int64_t day_of, int hour, int minute) {
  struct tm tm = local_tm(day_of);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;  // whatever daylight saving says for that moment
  return mktime_local(tm);
}

LocalParts local_parts(int64_t t) {
  struct tm tm = local_tm(t);
  LocalParts p;
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  p.hour = tm.tm_hour;
  p.minute = tm.tm_min;
  p.second = tm.tm_sec;
  p.utc_offset = tm.tm_gmtoff;
  return p;
}

static bool valid_fields(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1900 && year <= 9999 && is_real_date(year, month, day) && hour >= 0 && hour < 24 &&
         minute >= 0 && minute < 60 && second >= 0 && second < 61;
}

static struct tm tm_from_fields(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

int64_t unix_from_local(int year, int month, int day, int hour, int minute, int second) {
  if (!valid_fields(year, month, day, hour, minute, second)) return -1;
  struct tm tm = tm_from_fields(year, month, day, hour, minute, second);
  tm.tm_isdst = -1;  // let mktime find whether daylight saving applies
  return mktime_local(tm);
}

int64_t unix_from_utc(int year, int month, int day, int hour, int minute, int second) {
  if (!valid_fields(year, month, day, hour, minute, second)) return -1;
  struct tm tm = tm_from_fields(year, month, day, hour, minute, second);
  return static_cast<int64_t>(timegm(&tm));
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool is_real_date(int year, int month, int day) { return day >= 1 && day <= days_in_month(year, month); }

}  // namespace tarq
