#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarq {

// The wall clock itself (now_seconds, today_yyyymmdd) is the platform
// layer's (core/platform/clock.h); these helpers take the moment.

// "YYYYMMDD" of the day of `t` (local time), the form stored in user records.
std::string date_yyyymmdd(int64_t t);
// "MM/DD/YY".
std::string date_mmddyy(int64_t t);
// Any strftime form of `t` (local time) in the C locale.
std::string date_format(const char* form, int64_t t);
// Seconds since local midnight of the day of `t`.
int seconds_of_day(int64_t t);
// "%a %b %d %Y %I:%M %p" in the C locale.
std::string date_long(int64_t t);
// "%Y-%m-%d %H:%M:%S".
std::string date_time_iso(int64_t t);
// Any strftime format, local time, C locale.
std::string date_strftime(const char* fmt, int64_t t);

// Whole years of a user born on the given date, as of `now`: 0 when the birth
// year is 0; less one when the birthday has not come yet this year; never below 0.
int user_age(int birth_year, int birth_month, int birth_day, int64_t now);

// mktime for a local broken-down time (tm_isdst as the caller set it), safe
// to call from several threads at once; seconds since 1970.
int64_t mktime_local(struct tm& tm);

// The moment hour:minute:00 local time falls on the day that holds `day_of`
// (a time that daylight saving skips comes out an hour later).
int64_t local_time_of_day(int64_t day_of, int hour, int minute);

// A moment as the local calendar shows it, with the local offset from UTC
// in seconds east (daylight saving included, as the C library's tm_gmtoff).
struct LocalParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t utc_offset = 0;
};
LocalParts local_parts(int64_t t);
// The Unix time of a local date and time (daylight saving as it applies
// then), or of a UTC one; -1 when the fields lie outside the calendar.
int64_t unix_from_local(int year, int month, int day, int hour, int minute, int second);
int64_t unix_from_utc(int year, int month, int day, int hour, int minute, int second);

// Days in `month` (1-12) of `year` by the Gregorian calendar; 0 for a month
// outside 1-12.
int days_in_month(int year, int month);
// True when the day exists: month 1-12 and day 1 to the month's last.
bool is_real_date(int year, int month, int day);

}  // namespace tarq
