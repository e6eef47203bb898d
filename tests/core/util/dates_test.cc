#include "core/util/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tarq {
namespace {

int64_t local_time(int y, int m, int d) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

TEST(UserAge, CountsWholeYears) {
  struct Case {
    int by, bm, bd;
    int ny, nm, nd;
    int age;
  };
  const Case cases[] = {
      {1990, 6, 15, 2020, 6, 14, 29},  // the day before the 30th birthday
      {1990, 6, 15, 2020, 6, 15, 30},  // on the birthday
      {1990, 6, 15, 2020, 7, 1, 30},
      {1990, 12, 31, 2021, 1, 1, 30},
      {0, 1, 1, 2020, 1, 1, 0},        // no birth year given
      {2030, 1, 1, 2020, 1, 1, 0},     // never below 0
      {1996, 2, 29, 2021, 2, 28, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_age(c.by, c.bm, c.bd, local_time(c.ny, c.nm, c.nd)), c.age)
        << c.by << "-" << c.bm << "-" << c.bd << " at " << c.ny << "-" << c.nm << "-" << c.nd;
  }
}

TEST(Dates, FormsAreFixed) {
  int64_t t = local_time(2041, 3, 9);  // past 2038: 64-bit times
  EXPECT_EQ(date_yyyymmdd(t), "20410309");
  EXPECT_EQ(date_mmddyy(t), "03/09/41");
  EXPECT_EQ(date_long(t), "Sat Mar 09 2041 12:00 PM");
  EXPECT_EQ(date_time_iso(t), "2041-03-09 12:00:00");
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

TEST(RealDates, MonthLengthsAndLeapYears) {
  struct Case {
    int year, month, day;
    bool real;
  };
  const Case cases[] = {
      {1990, 2, 28, true},  {1990, 2, 29, false}, {1990, 2, 30, false}, {1992, 2, 29, true},
      {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 4, 30, true},  {2024, 4, 31, false},
      {2024, 6, 31, false}, {2024, 9, 31, false}, {2024, 11, 31, false}, {2024, 12, 31, true},
      {2024, 1, 0, false},  {2024, 0, 1, false},  {2024, 13, 1, false}, {2024, 7, 31, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_real_date(c.year, c.month, c.day), c.real) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(days_in_month(2023, 2), 28);
  EXPECT_EQ(days_in_month(2023, 13), 0);
}

}  // namespace
}  // namespace tarq
