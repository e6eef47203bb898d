#include "community/notices.h"

#include <gtest/gtest.h>

#include "../messages/message_fixture.h"
#include "users/user_sessions.h"

namespace tarq {
namespace {

class Notices : public message_test::MessageBoard {
 public:
  // Puts user `number` online on a channel of the table for the test's length.
  Context& online(int channel, int number) {
    Context& c = channel_context_create(channel);
    context_init(c, channel);
    c.in_use = 1;
    UserRecord user;
    user.number = number;
    user.handle = "Online";
    EXPECT_TRUE(claim_user_session(c, user));
    used_.push_back(&c);
    return c;
  }
  void TearDown() override {
    for (Context* c : used_) {
      c->logged_on = 0;
      c->in_use = 0;
      close_message_queue(*c);
    }
    MessageBoard::TearDown();
  }
  std::vector<Context*> used_;
};

TEST_F(Notices, KeptForOfflineUsers) {
  struct Case {
    const char* what;
    std::string text;
    std::string line;
  };
  const std::string long_text(700, 'n');
  const Case cases[] = {
      {"plain", "Hello Bob", "Hello Bob\r\n"},
      {"a line break cannot split it", "one\ntwo\rthree", "one two three\r\n"},
      {"cut to 511", long_text, std::string(511, 'n') + "\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    ASSERT_EQ(send_notice(bob, "%s", c.text.c_str()), 0) << c.what;
    expected += c.line;
    EXPECT_EQ(menu_test::read_file(notice_file_path(bob)), expected) << c.what;
  }
  EXPECT_EQ(notice_file_path(bob), conf_.Data + "/ONELINE/2.TXT");
  EXPECT_EQ(send_notice(0, "nobody"), -1);
  EXPECT_EQ(send_notice(-3, "nobody"), -1);
}

TEST_F(Notices, QueuedForOnlineUsers) {
  Context& bob_online = online(41, bob);
  ASSERT_EQ(send_notice(bob, "\0036%s posted a message to you on %s.\0030", "Alice", "General"), 0);
  EXPECT_FALSE(std::filesystem::exists(notice_file_path(bob))) << "not kept when delivered";
  Message m;
  ASSERT_EQ(take_message(bob_online, m), 1);
  EXPECT_EQ(m.kind, kMessageNotice);
  EXPECT_EQ(m.text, "\0036Alice posted a message to you on General.\0030");
}

TEST_F(Notices, ShownOnceAtLogonThenQueuedOnes) {
  // A kept line a sysop wrote by hand shows its text codes; a '%' sent in a
  // notice shows as itself, as it would have when delivered at once.
  std::filesystem::create_directories(conf_.Data + "/ONELINE");
  menu_test::write_file(notice_file_path(alice), "First for %handle\r\n");
  ASSERT_EQ(send_notice(alice, "Second %s", "100%handle"), 0);
  {
    std::lock_guard<std::mutex> hold(ctx().inbox_lock);
    ctx().inbox.messages.push_back(Message{kMessageNotice, 0, "Queued one"});
  }
  returned_ = false;
  start([](Context& c) { show_notices(c); });
  ASSERT_TRUE(wait_returned());
  ASSERT_TRUE(expect("Queued one"));
  size_t first = seen_.find("First for Alice");
  size_t second = seen_.find("Second 100%handle");
  EXPECT_NE(first, std::string::npos) << "text codes expanded: " << seen_;
  EXPECT_LT(first, second);
  EXPECT_LT(second, seen_.find("Queued one"));
  EXPECT_FALSE(std::filesystem::exists(notice_file_path(alice))) << "deleted once shown";

  thread_.join();
  size_t from = seen_.size();
  returned_ = false;
  start([](Context& c) {
    show_notices(c);
    put_text(c, "end\n");
  });
  ASSERT_TRUE(wait_returned());
  ASSERT_TRUE(expect("end"));
  EXPECT_EQ(since(from).find("Second"), std::string::npos) << "shown once only";
}

}  // namespace
}  // namespace tarq
