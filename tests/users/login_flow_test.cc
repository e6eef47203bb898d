#include <atomic>
#include <string>

#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "logon_fixture.h"
#include "../session/services_scope.h"
#include "users/login.h"
#include "users/user_sessions.h"

namespace tarq::logon_test {
namespace {

constexpr const char* kCursorReport = "\033[12;1R";

TEST(LoginRules, NetworkWindow) {
  struct Case {
    const char *low, *high, *now;
    bool inside;
  } cases[] = {
      {"22:00", "06:00", "23:30", true},  {"22:00", "06:00", "05:59", true},
      {"22:00", "06:00", "06:00", false}, {"22:00", "06:00", "21:59", false},
      {"00:00", "00:00", "12:00", false}, {"09:00", "17:00", "09:00", true},
      {"09:00", "17:00", "08:59", false}, {"09:00", "17:00", "17:00", false},
  };
  for (const Case& k : cases) EXPECT_EQ(in_network_window(k.low, k.high, k.now), k.inside) << k.low << k.now;
}

class Login : public LogonBoard {};

TEST_F(Login, WrongThenRightPasswordRecordsTheCall) {
  const int nell = add_user("Nell Rowe", "ROSE");
  Caller caller(47);
  caller.start(whole_call);
  ASSERT_TRUE(caller.expect("Checking for ANSI"));
  caller.type(kCursorReport);
  ASSERT_TRUE(caller.expect("Harbour Light"));
  caller.answer("Login:", "nell rowe");
  caller.answer("Password:", "thorn");
  ASSERT_TRUE(caller.expect("Invalid password."));
  caller.answer("Login:", std::to_string(nell));  // the number works like the handle
  caller.answer("Password:", "rose");
  ASSERT_TRUE(caller.expect("Thanks for calling Harbour Light!")) << caller.screen;
  caller.finish();
  EXPECT_NE(caller.screen.find("\033[2J"), std::string::npos);  // ANSI seen: screen cleared
  EXPECT_NE(caller.screen.find("Tarquell"), std::string::npos);
  EXPECT_NE(caller.screen.find("Connected on channel 47."), std::string::npos);

  const UserRecord r = user(nell);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.last_call_date, today_yyyymmdd());
  EXPECT_EQ(r.last_address, "127.0.0.1");
  EXPECT_NE(read("data/CALLERS.LOG").find("|47|1|Nell Rowe||1\r\n"), std::string::npos);
  const std::string log = read("data/BBS.LOG");
  EXPECT_NE(log.find("Invalid password for Nell Rowe from 127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("Nell Rowe (#1) logged on from 127.0.0.1"), std::string::npos);
  EXPECT_EQ(log.find("THORN"), std::string::npos);
  EXPECT_EQ(log.find("ROSE"), std::string::npos);
}

TEST_F(Login, TerminalDetection) {
  struct Case {
    bool answers;
    int ansi;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& k : cases) {
    Caller caller(48);
    const int64_t start = monotonic_ms();
    caller.start(whole_call);
    ASSERT_TRUE(caller.expect("Checking for ANSI"));
    if (k.answers) caller.type(kCursorReport);
    ASSERT_TRUE(caller.expect("Login:"));
    const int64_t waited = monotonic_ms() - start;
    // A caller who drops the line at the name prompt is not recorded.
    caller.hang_up_line();
    caller.finish();
    EXPECT_EQ(caller.context.terminal.ansi, k.ansi);
    EXPECT_EQ(caller.context.terminal.video_mode, k.ansi);
    EXPECT_FALSE(caller.context.logged_on.load());
    if (k.answers) {
      EXPECT_LT(waited, 2000);
    } else {
      EXPECT_GE(waited, 2400);
      EXPECT_EQ(caller.screen.find("\033["), caller.screen.find("\033[6n"));  // no colour, no clearing
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/data/CALLERS.LOG"));
}

TEST_F(Login, FourFailedTriesEndTheCall) {
  add_user("Nell Rowe", "ROSE");
  Caller caller(49);
  caller.start(whole_call);
  ASSERT_TRUE(caller.expect("Checking for ANSI"));
  caller.type(kCursorReport);
  caller.answer("Login:", "");
  caller.answer("Login:", "nobody here");
  caller.answer("Login:", "nell rowe");
  caller.answer("Password:", "");
  caller.answer("Login:", "new");
  caller.answer("Handle:", "");  // an abandoned signup uses a try
  ASSERT_TRUE(caller.expect("Goodbye."));
  caller.finish();
  EXPECT_FALSE(caller.context.logged_on.load());
  EXPECT_NE(read("data/BBS.LOG").find("Unknown user 'Nobody Here' from 127.0.0.1"), std::string::npos);
  EXPECT_EQ(user(1).calls, 0);
}

TEST_F(Login, AnAccountInUseElsewhereIsRefusedBelowSysopLevel) {
  struct Case {
    const char* handle;
    int level;
    bool admitted;
  } cases[] = {{"Ty Moss", 10, false}, {"Lee Sage", 255, true}};
  conf.AllowRemoteSysop = 1;
  publish();
  for (const Case& k : cases) {
    const int n = add_user(k.handle, "MOSS", k.level);
    Caller first(50);
    ASSERT_TRUE(claim_user_session(first.context, user(n)));
    EXPECT_EQ(find_user_channel(n), 50);

    Caller second(51);
    second.start(whole_call);
    ASSERT_TRUE(second.expect("Checking for ANSI"));
    second.type(kCursorReport);
    second.answer("Login:", k.handle);
    second.answer("Password:", "moss");
    if (k.admitted) {
      EXPECT_TRUE(second.expect("Thanks for calling")) << second.screen;
    } else {
      EXPECT_TRUE(second.expect("already logged in on another channel")) << second.screen;
      EXPECT_FALSE(second.context.logged_on.load());
    }
    second.hang_up_line();
    second.finish();
  }
}

// A transport that proved the board password (SSH) names the account: the
// Login: and Password: prompts are skipped once, every later check still runs,
// and a refusal there leads back to the ordinary prompts.
TEST_F(Login, AnAccountProvenByTheTransportSkipsOnlyTheNamePrompts) {
  struct Case {
    const char* handle;
    int level;
    bool in_use_elsewhere;
    const char* system_password;  // answered at its prompt when the board has one
    const char* then;             // what the caller sees after the banner
  } cases[] = {
      {"Ivy Fern", 10, false, nullptr, "Thanks for calling"},
      {"Oak Vale", 255, false, "keel", "Invalid password."},
      {"Oak Vale", 255, false, "helm", "Thanks for calling"},
      {"Rue Dell", 10, true, nullptr, "already logged in on another channel"},
  };
  conf.SystemPassword = "HELM";
  conf.AllowRemoteSysop = 1;
  publish();
  for (const Case& k : cases) {
    int n = find_user(k.handle);
    if (n == 0) n = add_user(k.handle, "SECRET", k.level);
    const int calls_before = user(n).calls;
    Caller elsewhere(54);
    if (k.in_use_elsewhere) {
      ASSERT_TRUE(claim_user_session(elsewhere.context, user(n)));
    }
    Caller caller(53);
    caller.context.transport.login_handle = k.handle;
    caller.start(whole_call);
    ASSERT_TRUE(caller.expect("Checking for ANSI"));
    caller.type(kCursorReport);
    ASSERT_TRUE(caller.expect("Harbour Light"));
    if (k.system_password) caller.answer("System Password:", k.system_password);
    ASSERT_TRUE(caller.expect(k.then)) << k.handle << caller.screen;
    const std::string before = caller.screen.substr(0, caller.seen_upto);
    EXPECT_EQ(before.find("Login:"), std::string::npos) << k.handle;
    auto count = [&before](const std::string& text) {
      size_t found = 0;
      for (size_t at = before.find(text); at != std::string::npos; at = before.find(text, at + 1)) ++found;
      return found;
    };
    EXPECT_EQ(count("Password:"), count("System Password:")) << k.handle;
    const bool admitted = std::string(k.then) == "Thanks for calling";
    if (!admitted) {
      EXPECT_TRUE(caller.expect("Login:")) << k.handle << caller.screen;  // the ordinary tries follow
    }
    caller.hang_up_line();
    caller.finish();
    EXPECT_EQ(user(n).calls, calls_before + (admitted ? 1 : 0)) << k.handle;
  }
  EXPECT_NE(read("data/BBS.LOG").find("Bad system password for Oak Vale"), std::string::npos);
}

int g_start_level = -1;
int g_saved_level = -1;
std::atomic<int> g_notices{0};

TEST_F(Login, RemoteSysopChangesTheIssuedPasswordAndKeepsTheStoredLevel) {
  conf.SystemPassword = "HELM";
  conf.AllowRemoteSysop = 0;
  publish();
  UserRecord first;
  new_user_defaults(first);
  first.handle = first.real_name = "Ada Quill";
  first.security_level = 255;
  first.daily_minutes = 999;
  ASSERT_TRUE(set_password(first, "ISSUED1"));
  first.must_change_password = true;
  ASSERT_EQ(append_user(first), 1);
  write("scripts/START.V", "; start-up script\r\n");
  g_start_level = -1;
  g_notices = 0;
  testing_support::ServicesScope logon_steps([](Services& s) {
    s.start_script = [](Context& c, std::string&) {
      g_start_level = c.user.security_level;
      // A save in the middle of the call (a menu program's) keeps the stored level.
      c.user.credits = 77;
      save_session_user(c);
      UserRecord saved;
      if (load_user(1, saved) == 0) g_saved_level = saved.security_level;
      return 1;
    };
    s.logon_notices = [](Context&) { ++g_notices; };
  });

  Caller caller(52);
  caller.start(whole_call);
  ASSERT_TRUE(caller.expect("Checking for ANSI"));
  caller.type(kCursorReport);
  caller.answer("Login:", "ada quill");
  caller.answer("Password:", "issued1");
  caller.answer("System Password:", "keel");
  ASSERT_TRUE(caller.expect("Invalid password."));
  caller.answer("Login:", "ada quill");
  caller.answer("Password:", "issued1");
  caller.answer("System Password:", "helm");
  ASSERT_TRUE(caller.expect("choose your own"));
  caller.answer("Password:", "lantern");
  caller.answer("again", "lantern");
  ASSERT_TRUE(caller.expect("Thanks for calling")) << caller.screen;
  caller.finish();

  EXPECT_EQ(g_start_level, 254);  // the session worked below sysop level
  EXPECT_EQ(g_saved_level, 255);  // and a save meanwhile kept the stored level
  EXPECT_EQ(g_notices.load(), 0); // the start-up script ran instead
  EXPECT_EQ(caller.context.stored_security_level, 255);
  const UserRecord r = user(1);
  EXPECT_EQ(r.security_level, 255);
  EXPECT_EQ(r.credits, 77);
  EXPECT_FALSE(r.must_change_password);
  EXPECT_TRUE(check_password(r, "LANTERN"));
  EXPECT_FALSE(check_password(r, "ISSUED1"));
  const std::string log = read("data/BBS.LOG");
  EXPECT_NE(log.find("Bad system password for Ada Quill"), std::string::npos);
  for (const char* secret : {"ISSUED1", "LANTERN", "HELM", "KEEL"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

// Two sessions admitting one account at the same moment.
using LoginClaimThreads = LogonBoard;

TEST_F(LoginClaimThreads, OnlyOneSessionGetsTheAccount) {
  struct Case {
    int level;
    int expected_admitted;
  } cases[] = {{10, 1}, {255, 2}};
  for (const Case& k : cases) {
    UserRecord r;
    new_user_defaults(r);
    r.number = 7;
    r.handle = "Twin";
    r.security_level = k.level;
    Context& a = channel_context_create(53);
    Context& b = channel_context_create(54);
    for (int round = 0; round < 200; ++round) {
      context_init(a, 53);
      context_init(b, 54);
      a.in_use = b.in_use = 1;
      std::atomic<int> ready{0};
      std::atomic<int> admitted{0};
      auto attempt = [&](Context& c) {
        ++ready;
        while (ready.load() < 2) {
        }
        if (claim_user_session(c, r)) ++admitted;
      };
      std::thread ta(attempt, std::ref(a));
      std::thread tb(attempt, std::ref(b));
      ta.join();
      tb.join();
      ASSERT_EQ(admitted.load(), k.expected_admitted) << "level " << k.level << " round " << round;
      a.logged_on = b.logged_on = 0;
    }
    a.in_use = b.in_use = 0;
    EXPECT_EQ(find_user_channel(7), -1);
  }
}

}  // namespace
}  // namespace tarq::logon_test
