#include "session/time_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/platform/clock.h"
#include "input_fixture.h"
#include "session/chat_mode.h"
#include "session/input.h"

namespace tarq {
namespace {

using input_test::InputSession;

class TimeLimits : public InputSession {
 protected:
  // A caller logged on `online` minutes ago with the given allowance.
  void caller(int level, int daily, int used, int extra, int online) {
    log_on();
    ctx().user.security_level = level;
    ctx().user.daily_minutes = daily;
    ctx().user.minutes_today = used;
    ctx().extra_minutes = extra;
    ctx().times.logon_ms = monotonic_ms() - online * 60000LL - 500;
  }
};

TEST_F(TimeLimits, TimeLeft) {
  struct Case {
    const char* name;
    int level, daily, used, extra, online;
    int left;
  };
  const Case cases[] = {
      {"allowance less use", 10, 60, 10, 0, 5, 45},
      {"extra minutes count", 10, 60, 10, 7, 0, 57},
      {"taken minutes count", 10, 60, 10, -20, 0, 30},
      {"used up", 10, 30, 30, 0, 2, -2},
      {"sysop never below 1", 255, 30, 30, 0, 2, 1},
      {"sysop with time keeps it", 255, 30, 0, 0, 2, 28},
  };
  for (const Case& c : cases) {
    SetUp();
    caller(c.level, c.daily, c.used, c.extra, c.online);
    EXPECT_EQ(time_left(ctx()), c.left) << c.name;
  }
  SetUp();
  EXPECT_EQ(time_left(ctx()), 999);  // not logged on
}

TEST_F(TimeLimits, WarningOnceAtTwoMinutes) {
  caller(10, 60, 58, 0, 0);
  check_time(ctx());
  check_time(ctx());
  const std::string out = seen();
  EXPECT_NE(out.find("Warning: you have 2 minutes left."), std::string::npos) << out;
  EXPECT_EQ(out.find("Warning", out.find("Warning") + 1), std::string::npos) << "warned twice";
  // One minute is singular, and a sysop with his time used up counts as 1.
  SetUp();
  caller(255, 10, 10, 0, 0);
  check_time(ctx());
  EXPECT_NE(seen().find("Warning: you have 1 minute left."), std::string::npos);
}

TEST_F(TimeLimits, ExpiredEndsTheCall) {
  caller(10, 30, 30, 0, 0);
  bool thrown = false;
  try {
    get_key(ctx(), 2000);
  } catch (const HangUp& h) {
    thrown = true;
    EXPECT_EQ(h.reason, HangUpReason::kTimeLimit);
  }
  EXPECT_TRUE(thrown);
  EXPECT_NE(seen().find("Your time limit has expired."), std::string::npos);
  EXPECT_NE(log_text().find("Tester ran out of time"), std::string::npos);
}

TEST_F(TimeLimits, NoChecksBeforeLogonOrInDoor) {
  ctx().user.daily_minutes = 0;
  check_time(ctx());  // not logged on
  caller(10, 30, 30, 0, 0);
  ctx().in_door = 1;
  check_time(ctx());
  EXPECT_EQ(seen(), "");
  EXPECT_EQ(next_time_check_ms(ctx(), monotonic_ms()), -1);
}

// The key wait wakes at the next whole minute online, not before.
TEST_F(TimeLimits, NextCheckAtTheMinute) {
  caller(10, 60, 0, 0, 0);
  ctx().times.logon_ms = 1000;
  EXPECT_EQ(next_time_check_ms(ctx(), 1000), 61000);
  EXPECT_EQ(next_time_check_ms(ctx(), 60999), 61000);
  EXPECT_EQ(next_time_check_ms(ctx(), 61000), 121000);
}

TEST_F(TimeLimits, ShowTimeLeft) {
  caller(10, 60, 0, 0, 3);
  show_time_left(ctx());
  const std::string out = seen();
  EXPECT_NE(out.find("Current Time: "), std::string::npos) << out;
  EXPECT_NE(out.find("Time on: 3"), std::string::npos) << out;
  EXPECT_NE(out.find("Time remaining: 57"), std::string::npos) << out;
}

// Chat opened by another thread: keys of both sides echo in their colours
// until the sysop closes it; then the wait goes on. Each step waits for the caller's screen to show
// the last one, so a slow machine cannot reorder them.
TEST_F(TimeLimits, ChatModeConcurrency) {
  ctx().terminal.ansi = 1;
  conf_.HeartCodes[1] = HeartColor{0, 2, 0};
  conf_.HeartCodes[2] = HeartColor{0, 3, 0};
  publish();
  set_watched_channel(-1);
  std::string got;
  bool steps_seen = false;
  std::thread sysop([&] {
    const int screen = pair_.client.get();
    request_chat(ctx(), true);
    if (!testing_support::read_until(screen, got, "Chat mode with the SysOp.")) return;
    push_chat_key(ctx(), 'S');
    if (!testing_support::read_until(screen, got, "\33[0;33;40mS")) return;
    type("c");
    if (!testing_support::read_until(screen, got, "\33[0;32;40mc")) return;
    request_chat(ctx(), false);
    if (!testing_support::read_until(screen, got, "Leaving chat mode.")) return;
    steps_seen = true;
    type("x");  // the wait goes on after chat, and takes the next key
  });
  EXPECT_EQ(get_key(ctx(), 30000), 'x');  // chat runs inside the wait
  sysop.join();
  ASSERT_TRUE(steps_seen) << got;
  EXPECT_EQ(ctx().in_chat.load(), 0);
  EXPECT_EQ(watched_channel(), -1);
  const std::string out = got + seen();
  const size_t s = out.find("\33[0;33;40mS");
  const size_t c = out.find("\33[0;32;40mc");
  EXPECT_LT(s, c);
  EXPECT_GT(out.find("Leaving chat mode."), c) << out;
}

}  // namespace
}  // namespace tarq
