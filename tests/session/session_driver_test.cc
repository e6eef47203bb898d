#include "session/session_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "loopback_pair.h"
#include "services_scope.h"
#include "session/output.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {
namespace {

using testing_support::make_loopback_pair;
using testing_support::read_available;

// A Data folder with one user and a session context for channel 9.
class SessionDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-driver-XXXXXX";
    dir_ = mkdtemp(tmpl);
    Config conf;
    config_set_defaults(conf);
    conf.Data = dir_;
    conf.CostPerMinute = 2;
    config_publish(conf);
    file_lock_init(dir_);
    log_set_folder(dir_);
    UserRecord u;
    new_user_defaults(u);
    u.handle = "Wanda";
    u.security_level = 10;
    u.credits = 100;
    u.minutes_today = 5;
    u.total_minutes = 50;
    ASSERT_GT(append_user(u), 0);
    user_ = u;
    ctx_ = std::make_unique<Context>();
    context_init(*ctx_, 9);
    // The accounting as the program wires it; each test adds its session.
    services_.emplace([](Services& s) { s.end_of_session = [](Context& c) { charge_logoff(c); }; });
  }
  void TearDown() override {
    services_.reset();
    log_set_folder("");
    std::string cmd = "rm -rf " + dir_;
    (void)system(cmd.c_str());
  }
  std::string log_text() { return read_whole_file(dir_ + "/BBS.LOG").value_or(""); }
  // Logged on as the test user `minutes` whole minutes (and a bit) ago.
  void log_on_since(Context& c, int minutes) {
    c.user = user_;
    mark_logged_on(c);
    c.times.logon_ms = monotonic_ms() - minutes * 60000 - 500;
  }

  std::string dir_;
  UserRecord user_;
  std::unique_ptr<Context> ctx_;
  std::optional<testing_support::ServicesScope> services_;
};

TEST_F(SessionDriverTest, LogoffChargesMinutesAndCredits) {
  struct Case {
    const char* name;
    int level;
    int cost;
    int expect_credits;
  };
  const Case cases[] = {
      {"caller pays per minute", 10, 2, 94},
      {"level 254 still pays", 254, 2, 94},
      {"sysop never pays", 255, 2, 100},
      {"no cost configured", 10, 0, 100},
  };
  for (const Case& tc : cases) {
    Config conf = cfg();
    conf.CostPerMinute = tc.cost;
    config_publish(conf);
    context_init(*ctx_, 9);
    log_on_since(*ctx_, 3);
    ctx_->user.security_level = tc.level;
    EXPECT_EQ(charge_logoff(*ctx_), 3) << tc.name;
    UserRecord saved;
    ASSERT_EQ(load_user(user_.number, saved), 0);
    EXPECT_EQ(saved.credits, tc.expect_credits) << tc.name;
    EXPECT_EQ(saved.minutes_today, 8) << tc.name;
    EXPECT_EQ(saved.total_minutes, 53) << tc.name;
  }
  EXPECT_NE(log_text().find("[09] Wanda logged off (3 min)"), std::string::npos);
}

TEST_F(SessionDriverTest, NobodyLoggedOnNoAccounting) {
  EXPECT_EQ(charge_logoff(*ctx_), -1);
  EXPECT_EQ(log_text().find("logged off"), std::string::npos);
}

// hang_up always unwinds, to the innermost return point; the outer one
// carries on.
TEST_F(SessionDriverTest, HangUpUnwindsToTheInnermostReturnPoint) {
  EXPECT_FALSE(hangup_point_active(*ctx_));
  EXPECT_THROW(hang_up(*ctx_, HangUpReason::kInactivity), HangUp);
  EXPECT_TRUE(ctx_->hung_up);
  int reached = 0;
  const bool outer = run_hangup_point(*ctx_, [&](Context& c) {
    EXPECT_FALSE(run_hangup_point(c, [&](Context& inner) {
      reached = 1;
      hang_up(inner);
      reached = 2;
    }));
    EXPECT_TRUE(hangup_point_active(c));
  });
  EXPECT_TRUE(outer);
  EXPECT_EQ(reached, 1);
  EXPECT_FALSE(hangup_point_active(*ctx_));
}

Context* g_seen = nullptr;
int g_minutes = 0;

// Logs on, gets a message posted, then the connection "drops" mid-session.
void login_then_drop(Context& c) {
  c.user.handle = "Wanda";
  c.user.number = 1;
  c.user.security_level = 10;
  mark_logged_on(c);
  c.times.logon_ms = monotonic_ms() - g_minutes * 60000 - 500;
  g_seen = &c;
  put_text(c, "menu>");
  post_message(c.channel, kMessageNotice, 0, "never shown");
  hang_up(c);
  put_text(c, "not reached");
}

void drop_at_name_prompt(Context& c) {
  put_text(c, "Name: ");
  hang_up(c);
}

TEST_F(SessionDriverTest, DropMidSessionIsChargedAndCleansUp) {
  auto pair = make_loopback_pair();
  Context& c = channel_context_create(9);
  context_init(c, 9);
  c.socket = pair.server.release();
  c.in_use = 1;
  g_minutes = 2;
  testing_support::ServicesScope with([](Services& s) { s.session = login_then_drop; });
  session_driver(c);
  EXPECT_EQ(g_seen, &c);
  EXPECT_EQ(c.socket, -1);
  EXPECT_EQ(c.logged_on, 0);
  EXPECT_FALSE(hangup_point_active(c));
  // Negotiation, the prompt, then the connection closes.
  std::string wire = read_available(pair.client.get(), 500);
  EXPECT_EQ(wire.substr(wire.size() - 5), "menu>");
  EXPECT_EQ(wire.find("not reached"), std::string::npos);
  // The queued message was dropped; the closed queue takes no more.
  post_message(9, kMessageNotice, 0, "late");
  Message m;
  EXPECT_EQ(take_message(c, m), 0);
  c.in_use = 0;
  EXPECT_NE(log_text().find("Wanda logged off (2 min)"), std::string::npos);
}

TEST_F(SessionDriverTest, DropBeforeLoginIsNotCharged) {
  auto pair = make_loopback_pair();
  ctx_->socket = pair.server.release();
  testing_support::ServicesScope with([](Services& s) { s.session = drop_at_name_prompt; });
  session_driver(*ctx_);
  EXPECT_EQ(ctx_->socket, -1);
  std::string wire = read_available(pair.client.get(), 500);
  EXPECT_NE(wire.find("Name: "), std::string::npos);
  EXPECT_EQ(log_text().find("logged off"), std::string::npos);
}

}  // namespace
}  // namespace tarq
