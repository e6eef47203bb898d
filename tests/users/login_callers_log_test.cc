#include <sys/stat.h>

#include <ctime>
#include <cstring>
#include <string>

#include "core/platform/fs.h"
#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "logon_fixture.h"
#include "session/input.h"
#include "users/callers_log.h"

namespace tarq::logon_test {
namespace {

int64_t local_time(int year, int month, int day, int hour, int minute) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

TEST(CallersLogLine, Format) {
  struct Case {
    const char* handle;
    const char* city;
    const char* state;
    const char* expected;
  } cases[] = {
      {"Ann Reed", "Dover", "DE", "20260305|07:04|3|12|Ann Reed|Dover, DE|9\r\n"},
      {"Ann Reed", "Dover", "", "20260305|07:04|3|12|Ann Reed|Dover|9\r\n"},
      {"Ann Reed", "", "DE", "20260305|07:04|3|12|Ann Reed|DE|9\r\n"},
      {"Ann Reed", "", "", "20260305|07:04|3|12|Ann Reed||9\r\n"},
      // A bar in a field would shift every later field of the line.
      {"A|B", "Do|ver", "D|E", "20260305|07:04|3|12|A B|Do ver, D E|9\r\n"},
  };
  const int64_t when = local_time(2026, 3, 5, 7, 4);
  for (const Case& k : cases) {
    EXPECT_EQ(format_caller_line(when, 3, 12, k.handle, k.city, k.state, 9), k.expected) << k.handle;
    auto fields = split_caller_line(std::string_view(k.expected, strlen(k.expected) - 2));
    EXPECT_EQ(fields.size(), 7u);
  }
  EXPECT_TRUE(split_caller_line("20260305|07:04|3|12|Ann").empty());
}

TEST(CallersLogLine, NewerHalfStartsAfterTheMiddleLine) {
  EXPECT_EQ(callers_log_newer_half("aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n"), "dddd\r\n");
  EXPECT_EQ(callers_log_newer_half("aaaaaaa\r\nbb\r\ncc\r\n"), "bb\r\ncc\r\n");
  EXPECT_EQ(callers_log_newer_half("one long line without an end"), "");
  EXPECT_EQ(callers_log_newer_half(""), "");
}

using CallersLog = LogonBoard;

TEST_F(CallersLog, TrimKeepsWholeNewerLinesByReplacingTheFile) {
  const std::string path = conf.Data + "/CALLERS.LOG";
  std::string line;
  int written = 0;
  // Fill to just under the limit, then cross it with one more append.
  while (file_length(path) < kCallersLogLimit - 200) {
    ++written;
    line = format_caller_line(now_seconds(), 1, written, "Caller " + std::to_string(written), "Town", "ST", 1);
    ASSERT_EQ(append_caller_line(line), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  for (int i = 0; i < 10; ++i) {
    ++written;
    line = format_caller_line(now_seconds(), 1, written, "Caller " + std::to_string(written), "Town", "ST", 1);
    ASSERT_EQ(append_caller_line(line), 0);
  }
  const std::string text = read("data/CALLERS.LOG");
  EXPECT_LT(text.size(), static_cast<size_t>(kCallersLogLimit) / 2 + 1000);
  EXPECT_GT(text.size(), static_cast<size_t>(kCallersLogLimit) / 2 - 1000);
  EXPECT_TRUE(text.ends_with(line));
  ASSERT_TRUE(text.starts_with("20"));  // a whole line, not a fragment
  EXPECT_EQ(split_caller_line(text.substr(0, text.find('\r'))).size(), 7u);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "trimmed in place";
  // Nothing left behind by the rewrite.
  for (const auto& e : list_folder(conf.Data)) EXPECT_EQ(e.name.find(".new"), std::string::npos) << e.name;
}

TEST_F(CallersLog, ShowCallersListsTodayOrTheLastCalls) {
  const int64_t now = now_seconds();
  std::string log;
  log += format_caller_line(now - 3 * 86400, 2, 5, "Old Timer", "Salem", "OR", 40);
  log += "broken|line\r\n";
  log += format_caller_line(now, 1, 7, "Early Bird", "Dover", "DE", 3);
  log += format_caller_line(now, 4, 9, "Night Owl", "", "", 1);
  write("data/CALLERS.LOG", log);

  Caller caller(41);
  caller.context.user.colors = {1, 2, 0, 7, 4, 12, 4};
  caller.start([](Context& c) { show_callers(c, 0); });
  caller.finish();
  EXPECT_NE(caller.screen.find("Today's Callers:"), std::string::npos);
  EXPECT_NE(caller.screen.find("Date     Time  Ch  User"), std::string::npos);
  EXPECT_NE(caller.screen.find("Early Bird"), std::string::npos);
  EXPECT_NE(caller.screen.find("Night Owl"), std::string::npos);
  EXPECT_EQ(caller.screen.find("Old Timer"), std::string::npos);
  const std::string today = today_yyyymmdd();
  const std::string shown_date = today.substr(4, 2) + "/" + today.substr(6, 2) + "/" + today.substr(2, 2);
  EXPECT_NE(caller.screen.find(shown_date + " "), std::string::npos) << caller.screen;
  EXPECT_NE(caller.screen.find("Early Bird                     "), std::string::npos);
  EXPECT_NE(caller.screen.find("Dover, DE"), std::string::npos);

  Caller last(42);
  // The last three lines: the broken one is skipped, the older call is out.
  last.start([](Context& c) { show_callers(c, 3); });
  last.finish();
  EXPECT_NE(last.screen.find("Last 3 Callers:"), std::string::npos);
  EXPECT_EQ(last.screen.find("Old Timer"), std::string::npos);
  EXPECT_NE(last.screen.find("Early Bird"), std::string::npos);
  EXPECT_NE(last.screen.find("Night Owl"), std::string::npos);
}

TEST_F(CallersLog, ShowCallersWithoutALogShowsOnlyTheTitle) {
  Caller caller(43);
  caller.start([](Context& c) { show_callers(c, 5); });
  caller.finish();
  EXPECT_NE(caller.screen.find("Last 5 Callers:"), std::string::npos);
  EXPECT_EQ(caller.screen.find("Date"), std::string::npos);
}

}  // namespace
}  // namespace tarq::logon_test
