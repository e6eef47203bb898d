#include <string>

#include "logon_fixture.h"
#include "users/signup.h"

namespace tarq::logon_test {
namespace {

using SignupRules = LogonBoard;

TEST_F(SignupRules, NewNames) {
  UserRecord sam;
  new_user_defaults(sam);
  sam.handle = "Sam Vale";
  sam.real_name = "Samuel Vale";
  ASSERT_GT(append_user(sam), 0);
  const std::string trashcan = "  sysop  \r\n\r\nbob\r\nfoul\n";
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"Fresh Face", 0},
      {"12345", 302},         // reads as a user number
      {"new", 302},           // the signup keyword
      {"kit@home", 302},
      {"Kit|Marlow", 302},    // would break CALLERS.LOG
      {"Sysop", 302},         // equal to a line
      {"The Sysop Guy", 302}, // a line of four or more is forbidden inside names
      {"Bob", 302},
      {"Bobby", 0},           // a short line forbids only itself
      {"Foulmouth", 302},
      {"sam vale", 303},      // a handle
      {"Samuel Vale", 303},   // a real name
      {"ada quill", 303},     // the SysOp name
  };
  for (const Case& k : cases) EXPECT_EQ(check_new_name(k.name, trashcan), k.expected) << k.name;
}

TEST(SignupAnswers, BirthYear) {
  struct Case {
    int answer, year;
  } cases[] = {{25, 2025}, {45, 1945}, {0, 2000}, {30, 0 /* 2030 is in the future */}, {31, 1931},
               {1900, 0},  {1901, 1901}, {2026, 2026}, {2027, 0}, {-5, 0}, {150, 0}};
  for (const Case& k : cases) EXPECT_EQ(birth_year_of(k.answer, 2026), k.year) << k.answer;
}

TEST(SignupAnswers, ScreenLines) {
  struct Case {
    const char* answer;
    int lines;
  } cases[] = {{"", 24}, {"5", 24}, {"9", 24}, {"0", 0}, {"00", 0}, {"10", 10}, {"40", 40},
               {"-", 24}, {"-5", 24}, {"999", 999}};
  for (const Case& k : cases) EXPECT_EQ(screen_lines_of(k.answer), k.lines) << k.answer;
}

class Signup : public LogonBoard {
 protected:
  void SetUp() override {
    LogonBoard::SetUp();
    conf.AllowHandles = 1;
    conf.AddressOptional = 1;
    conf.CityOptional = 0;
    conf.StateOptional = 1;
    conf.PhoneOptional = 1;
    publish();
  }
};

TEST_F(Signup, CreatesTheAccountAndNeverShowsThePassword) {
  write("text/TRASHCAN.TXT", "sysop\r\n");
  Caller caller(44);
  int number = -1;
  caller.start([&](Context& c) { number = new_user_signup(c); });
  caller.answer("Handle:", "the sysop");
  ASSERT_TRUE(caller.expect("Sorry, that ID is not allowed."));
  caller.answer("Handle:", "kit marlow");
  caller.answer("Real Name:", "christopher marlow");
  caller.answer("Address:", "");
  caller.answer("City:", "");
  ASSERT_TRUE(caller.expect("This information is required."));
  caller.answer("City:", "dover");
  caller.answer("State:", "de");
  caller.answer("Zip Code:", "");
  caller.answer("Voice Phone:", "");
  caller.answer("Data Phone:", "");
  caller.answer("month", "13");
  caller.answer("month", "4");
  caller.answer("day", "12");
  caller.answer("year", "85");
  caller.answer("screen display?", "5");
  ASSERT_TRUE(caller.expect("Your choice (1-2) [1]: "));
  caller.type("2");
  caller.answer("Password:", "ab");
  ASSERT_TRUE(caller.expect("3 to 8 characters long."));
  caller.answer("Password:", "tulip");
  caller.answer("again", "TULIP");
  ASSERT_TRUE(caller.expect("Change account settings"));
  caller.type("n");
  caller.finish();

  ASSERT_EQ(number, 1);
  EXPECT_NE(caller.screen.find("Your user # is 1."), std::string::npos);
  EXPECT_NE(caller.screen.find("Your password is *****."), std::string::npos);
  EXPECT_EQ(caller.screen.find("TULIP"), std::string::npos);
  EXPECT_EQ(caller.screen.find("tulip"), std::string::npos);

  const UserRecord r = user(1);
  EXPECT_EQ(r.handle, "Kit Marlow");
  EXPECT_EQ(r.real_name, "Christopher Marlow");
  EXPECT_EQ(r.city, "Dover");
  EXPECT_EQ(r.state, "DE");
  EXPECT_EQ(r.birth_month, 4);
  EXPECT_EQ(r.birth_day, 12);
  EXPECT_EQ(r.birth_year, 1985);
  EXPECT_EQ(r.page_length, 24);
  EXPECT_EQ(r.charset, kCharsetUtf8);
  EXPECT_EQ(caller.context.terminal.charset, kCharsetUtf8);
  EXPECT_EQ(r.security_level, 10);
  EXPECT_EQ(r.last_address, "127.0.0.1");
  EXPECT_TRUE(r.password.empty());
  EXPECT_TRUE(check_password(r, "tulip"));
  EXPECT_TRUE(caller.context.logged_on.load());
  EXPECT_EQ(caller.context.user.number, 1);

  const std::string log = read("data/BBS.LOG");
  EXPECT_NE(log.find("New user: Kit Marlow (#1) from 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("TULIP"), std::string::npos);
}

TEST_F(Signup, ImpossibleBirthDatesAreAskedAgain) {
  Caller caller(47);
  UserRecord r;
  caller.start([&](Context& c) { ask_birth_date(c, r); });
  struct Date {
    const char *month, *day, *year, *refused;
  } dates[] = {
      {"2", "30", "1990", "2/30/1990 is not a date"},
      {"2", "29", "90", "2/29/1990 is not a date"},  // not a leap year
      {"4", "31", "2001", "4/31/2001 is not a date"},
      {"2", "29", "1992", nullptr},
  };
  for (const Date& d : dates) {
    caller.answer("month", d.month);
    caller.answer("day", d.day);
    caller.answer("year", d.year);
    if (d.refused) {
      ASSERT_TRUE(caller.expect(d.refused)) << caller.screen;
    }
  }
  caller.finish();
  EXPECT_EQ(r.birth_month, 2);
  EXPECT_EQ(r.birth_day, 29);
  EXPECT_EQ(r.birth_year, 1992);
}

TEST_F(Signup, NewUserPasswordThreeWrongAnswersEndIt) {
  conf.NewUserPassword = "ENTRY";
  publish();
  Caller caller(45);
  int number = -1;
  caller.start([&](Context& c) { number = new_user_signup(c); });
  for (const char* wrong : {"door", "gate", ""}) caller.answer("new user password:", wrong);
  caller.finish();
  EXPECT_EQ(number, 0);
  EXPECT_EQ(user_count(), 0);
  EXPECT_FALSE(caller.context.logged_on.load());
}

TEST_F(Signup, EmptyNameOrADroppedLineCreatesNothing) {
  {
    Caller caller(46);
    int number = -1;
    caller.start([&](Context& c) { number = new_user_signup(c); });
    caller.answer("Handle:", "");
    caller.finish();
    EXPECT_EQ(number, 0);
  }
  {
    Caller caller(46);
    int number = -1;
    caller.start([&](Context& c) { number = new_user_signup(c); });
    caller.answer("Handle:", "Kit Marlow");
    caller.answer("Real Name:", "Kit Marlow");
    ASSERT_TRUE(caller.expect("Address:"));
    caller.hang_up_line();
    caller.finish();
    EXPECT_TRUE(caller.ended_by_hang_up);
    EXPECT_EQ(number, -1);  // the signup never returned
  }
  EXPECT_EQ(user_count(), 0);
}

}  // namespace
}  // namespace tarq::logon_test
