#include "session/input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/clock.h"
#include "input_fixture.h"
#include "session/session_driver.h"
#include "session/telnet_parser.h"

namespace tarq {
namespace {

using input_test::InputSession;

class Input : public InputSession {};

// Keys from what the client sends, as get_key returns them.
TEST_F(Input, KeyDecoding) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<int> keys;  // then a time-out
    int width = 80;
  };
  const Case cases[] = {
      {"plain bytes", "ab", {'a', 'b'}},
      {"CR LF is one Enter", "\r\n", {13}},
      {"NUL skipped", std::string("\0x", 2), {'x'}},
      {"Up", "\x1b[A", {kKeyUp}},
      {"End as K", "\x1b[K", {kKeyEnd}},
      {"SS3 F1", "\x1bOP", {kKeyF1}},
      {"SS3 Down", "\x1bOB", {kKeyDown}},
      {"Delete", "\x1b[3~", {kKeyDelete}},
      {"Home as 7", "\x1b[7~", {kKeyHome}},
      {"Page Down", "\x1b[6~z", {kKeyPageDown, 'z'}},
      {"ESC then other byte", "\x1bxy", {27, 'x', 'y'}},
      {"unknown letter consumed", "\x1b[Zq", {27, 'q'}},
      {"unknown number ignored", "\x1b[9~q", {'q'}},
      {"second number without R ignored", "\x1b[1;5Aq", {'q'}},
      {"cursor report sets width", "\x1b[24;132R", {kKeyCursorReport}, 132},
      {"cursor report too narrow", "\x1b[24;20R", {kKeyCursorReport}, 80},
      {"single number report", "\x1b[5R", {kKeyCursorReport}},
      {"255 from the client", "\xff\xff", {255}},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.in);
    for (int key : c.keys) EXPECT_EQ(get_key(ctx(), 1000), key) << c.name;
    EXPECT_EQ(get_key(ctx(), 150), -1) << c.name;
    EXPECT_EQ(ctx().terminal.width, c.width) << c.name;
  }
}

TEST_F(Input, BareEscapeAfterTimeout) {
  type("\x1b");
  int64_t start = monotonic_ms();
  EXPECT_EQ(get_key(ctx(), 1000), 27);
  int64_t took = monotonic_ms() - start;
  EXPECT_GE(took, 110);
  EXPECT_LT(took, 600);
}

TEST_F(Input, MacrosOfLoggedOnCaller) {
  ctx().user.macro_a = "hi";
  type("\x01");
  EXPECT_EQ(get_key(ctx(), 500), 1);  // not logged on: the key itself
  log_on();
  type("\x01\x02");
  std::string got;
  for (int i = 0; i < 2; ++i) got += static_cast<char>(get_key(ctx(), 500));
  EXPECT_EQ(got, "hi");
  EXPECT_EQ(get_key(ctx(), 500), 2);  // empty macro B: the key itself
}

TEST_F(Input, TimeLimitedWaitReturnsWithoutSpinning) {
  int64_t start = monotonic_ms();
  EXPECT_EQ(get_key(ctx(), 300), -1);
  EXPECT_GE(monotonic_ms() - start, 290);
}

// The ring takes at most 16383 bytes; the rest stays in the socket until
// there is room, and everything arrives in order.
TEST_F(Input, FullRingStopsReading) {
  ctx().telnet.raw_input = 1;
  std::string sent;
  for (int i = 0; i < 40000; ++i) sent += static_cast<char>('A' + i % 26);
  type(sent);
  for (int i = 0; i < 100 && input_ring_free(ctx()) > 0; ++i) poll_input(ctx(), 200);
  EXPECT_EQ(input_ring_used(ctx()), kInputRingSize - 1);
  int64_t start = monotonic_ms();
  EXPECT_EQ(poll_input(ctx(), 2000), 1);  // data waiting: no wait, no read
  EXPECT_LT(monotonic_ms() - start, 500);
  EXPECT_EQ(input_ring_used(ctx()), kInputRingSize - 1);
  std::string got;
  int b;
  while ((b = wait_byte(ctx(), 300)) >= 0) got += static_cast<char>(b);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(got, sent);
}

TEST_F(Input, ByteLevelCalls) {
  type("xy");
  EXPECT_EQ(wait_byte(ctx(), 1000), 'x');
  EXPECT_EQ(peek_key(ctx()), 'y');
  EXPECT_EQ(take_byte(ctx(), 0), 'y');
  EXPECT_EQ(peek_key(ctx()), -1);
  EXPECT_EQ(wait_byte(ctx(), 50), -1);
  type("zzz");
  EXPECT_EQ(drain_input(ctx()), -1);
  EXPECT_EQ(peek_key(ctx()), -1);
  pair_.client.reset();
  EXPECT_EQ(wait_byte(ctx(), 1000), -2);
  EXPECT_EQ(ctx().hung_up.load(), 1);
}

TEST_F(Input, NegotiationIsAnswered) {
  type(std::string("\xff\xfd\x05" "k", 4));  // DO 5, then a key
  EXPECT_EQ(get_key(ctx(), 1000), 'k');
  EXPECT_EQ(seen(), "\xff\xfc\x05");
}

// How a session ends from inside get_key.
TEST_F(Input, HangUpFromOtherThreadsConcurrency) {
  struct Case {
    const char* name;
    void (*act)(Input&);
    HangUpReason reason;
    const char* shown;
  };
  const Case cases[] = {
      {"peer closed", [](Input& t) { t.pair_.client.reset(); }, HangUpReason::kLostConnection, ""},
      {"sysop logoff", [](Input& t) { request_logoff(t.ctx(), kLogoffBySysop); },
       HangUpReason::kForcedLogoff, "disconnected by the SysOp"},
      {"shutdown logoff", [](Input& t) { request_logoff(t.ctx(), kLogoffShutdown); },
       HangUpReason::kForcedLogoff, "The system is going down"},
      // The flag wakes the sessions of the channel table; this one is not
      // in it, so it is woken by hand.
      {"system going down",
       [](Input& t) {
         set_system_going_down();
         wake_session(t.ctx());
       },
       HangUpReason::kShutdown, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      c.act(*this);
    });
    int64_t start = monotonic_ms();
    bool thrown = false;
    try {
      get_key(ctx(), 5000);
    } catch (const HangUp& h) {
      thrown = true;
      EXPECT_EQ(h.reason, c.reason) << c.name;
    }
    other.join();
    clear_system_going_down();
    EXPECT_TRUE(thrown) << c.name;
    EXPECT_LT(monotonic_ms() - start, 1000) << c.name << ": the wake-up was not noticed";
    EXPECT_EQ(ctx().hung_up.load(), 1) << c.name;
    if (pair_.client.valid()) {
      EXPECT_NE(seen().find(c.shown), std::string::npos) << c.name;
    }
  }
}

// A line already gone ends the session at the next key wait, back at the
// session's return point.
TEST_F(Input, HungUpLineUnwindsToTheReturnPoint) {
  ctx().hung_up = 1;
  bool after_key = false;
  EXPECT_FALSE(run_hangup_point(ctx(), [&](Context& c) {
    EXPECT_TRUE(hangup_point_active(c));
    get_key(c, -1);
    after_key = true;
  }));
  EXPECT_FALSE(after_key);
  EXPECT_FALSE(hangup_point_active(ctx()));
}

TEST_F(Input, InactivityBellThenTimeout) {
  conf_.InactivityTimeout = 2;
  publish();
  int64_t start = monotonic_ms();
  bool thrown = false;
  try {
    get_key(ctx(), -1);
  } catch (const HangUp& h) {
    thrown = true;
    EXPECT_EQ(h.reason, HangUpReason::kInactivity);
  }
  const int64_t took = monotonic_ms() - start;
  EXPECT_TRUE(thrown);
  EXPECT_GE(took, 1950);
  EXPECT_LT(took, 3000);
  const std::string out = seen();
  const size_t bell_at = out.find('\a');
  ASSERT_NE(bell_at, std::string::npos);
  EXPECT_EQ(out.find('\a', bell_at + 1), std::string::npos) << "one bell only";
  EXPECT_GT(out.find("Inactivity timeout."), bell_at);
  EXPECT_NE(log_text().find("Inactivity timeout"), std::string::npos);
}

TEST_F(Input, NoInactivityTimeoutFor) {
  conf_.InactivityTimeout = 1;
  publish();
  struct Case {
    const char* name;
    int level;
    int local_chat;  // 1: in chat
  };
  const Case cases[] = {{"a sysop-level caller", 255, 0}, {"a caller in chat", 10, 1}};
  for (const Case& c : cases) {
    SetUp();
    publish();
    ctx().user.security_level = c.level;
    ctx().in_chat = c.local_chat;
    EXPECT_NO_THROW(EXPECT_EQ(get_key(ctx(), 1300), -1)) << c.name;
    EXPECT_EQ(seen().find('\a'), std::string::npos) << c.name;
  }
}

struct PauseCase {
  const char* name;
  std::string key;
  int result;
  int nonstop;
  int aborted;
};

TEST_F(Input, PagePauseKeys) {
  const PauseCase cases[] = {
      {"N runs on", "n", 0, 1, 0},  {"Q stops", "Q", 1, 0, 1},   {"S stops", "s", 1, 0, 1},
      {"Ctrl-C stops", "\x03", 1, 0, 1}, {"other key goes on", "x", 0, 0, 0},
  };
  for (const PauseCase& c : cases) {
    SetUp();
    log_on(24);
    ctx().output.line_count = 23;
    type(c.key);
    EXPECT_EQ(page_pause(ctx()), c.result) << c.name;
    EXPECT_EQ(ctx().output.nonstop, c.nonstop) << c.name;
    EXPECT_EQ(ctx().output.aborted, c.aborted) << c.name;
    EXPECT_EQ(ctx().output.line_count, 0);
    EXPECT_EQ(seen(), "[PAUSE]\r" + std::string(9, ' ') + "\r") << c.name;
  }
}

TEST_F(Input, PagePauseOnlyWhenDue) {
  log_on(24);
  ctx().output.line_count = 22;
  EXPECT_EQ(page_pause(ctx()), 0);
  ctx().output.line_count = 40;
  ctx().user.page_length = 0;
  EXPECT_EQ(page_pause(ctx()), 0);
  ctx().output.aborted = 1;
  EXPECT_EQ(page_pause(ctx()), 1);
  EXPECT_EQ(seen(), "");
}

// A listing of 30 lines at page length 24 pauses after the 23rd line break.
TEST_F(Input, PutTextPausesAfterLine23) {
  log_on(24);
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  type("q");
  EXPECT_NE(put_text(ctx(), text), 0);
  const std::string out = seen();
  EXPECT_NE(out.find("line 23\r\n[PAUSE]"), std::string::npos) << out;
  EXPECT_EQ(out.find("line 24"), std::string::npos);
}

TEST_F(Input, CheckAbort) {
  struct Case {
    const char* name;
    std::string in;
    int result;
    int left;  // the byte still waiting, -1 none
  };
  const Case cases[] = {
      {"blank aborts", " ", 1, -1},
      {"Ctrl-K aborts", "\x0b", 1, -1},
      {"other key stays", "x", 0, 'x'},
      {"Ctrl-S pauses until a key", "\x13" "yz", 0, 'z'},
      {"nothing typed", "", 0, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    if (!c.in.empty()) type(c.in);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(check_abort(ctx()), c.result) << c.name;
    EXPECT_EQ(ctx().output.aborted, c.result) << c.name;
    EXPECT_EQ(peek_key(ctx()), c.left) << c.name;
  }
}

}  // namespace
}  // namespace tarq
