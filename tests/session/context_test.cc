#include "session/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "loopback_pair.h"
#include "session/output.h"

namespace tarq {
namespace {

// Channels of the process-wide table used here; released after each test.
constexpr int kTestChannel = 63;
constexpr int kOtherChannel = 64;

class ChannelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config conf;
    config_set_defaults(conf);
    config_publish(conf);
    for (int ch : {kTestChannel, kOtherChannel}) {
      Context& c = channel_context_create(ch);
      context_init(c, ch);
      c.in_use = 1;
    }
  }
  void TearDown() override {
    for (int ch : {kTestChannel, kOtherChannel}) {
      Context& c = *channel_context(ch);
      close_message_queue(c);
      c.in_use = 0;
    }
  }
  Context& ctx() { return *channel_context(kTestChannel); }
};

TEST(ContextInitTest, SetsStartingValuesAndClearsTheRest) {
  auto c = std::make_unique<Context>();
  c->output.column = 9;
  c->place.current_base = 4;
  c->telnet.options.will_sent.set(1);
  c->telnet.options.do_sent.set(200);
  c->input.head = 100;
  c->hung_up = 1;
  c->user.handle = "Old Caller";
  c->place.last_base_per_group[5] = 2;
  c->input.stuffed = "abc";
  context_init(*c, 12);
  EXPECT_EQ(c->channel, 12);
  EXPECT_EQ(c->socket, -1);
  EXPECT_EQ(c->terminal.width, 80);
  EXPECT_EQ(c->terminal.height, 24);
  EXPECT_EQ(c->place.current_base, -1);
  EXPECT_EQ(c->output.current_color, -1);
  EXPECT_EQ(c->place.bookmark_base, -1);
  for (int v : c->place.last_base_per_group) EXPECT_EQ(v, -1);
  EXPECT_TRUE(c->telnet.options.will_sent.none());
  EXPECT_TRUE(c->telnet.options.do_sent.none());
  EXPECT_EQ(c->output.column, 0);
  EXPECT_EQ(c->input.head, 0);
  EXPECT_EQ(c->hung_up, 0);
  EXPECT_TRUE(c->user.handle.empty());
  EXPECT_TRUE(c->input.stuffed.empty());
}

TEST_F(ChannelTableTest, PostOnlyToRunningChannels) {
  post_message(kTestChannel, kMessageNotice, 0, "hello %s", "there");
  post_message(65, kMessageNotice, 0, "nobody");
  post_message(-1, kMessageNotice, 0, "nobody");
  channel_context(kOtherChannel)->in_use = 0;
  post_message(kOtherChannel, kMessageNotice, 0, "free channel");
  Message m;
  ASSERT_EQ(take_message(ctx(), m), 1);
  EXPECT_EQ(m.text, "hello there");
  EXPECT_EQ(take_message(ctx(), m), 0);
  EXPECT_EQ(take_message(*channel_context(kOtherChannel), m), 0);
}

TEST_F(ChannelTableTest, MessagesKeepOrderAndAreCut) {
  post_message(kTestChannel, kMessagePage, 0, "first");
  post_message(kTestChannel, kMessageTeleconf, 7, "%s", std::string(600, 'r').c_str());
  Message m;
  ASSERT_EQ(take_message(ctx(), m), 1);
  EXPECT_EQ(m.text, "first");
  EXPECT_EQ(m.kind, kMessagePage);
  ASSERT_EQ(take_message(ctx(), m), 1);
  EXPECT_EQ(m.kind, kMessageTeleconf);
  EXPECT_EQ(m.value, 7);
  EXPECT_EQ(m.text.size(), kMessageTextMax);
}

TEST_F(ChannelTableTest, ShowMessagesSkipsRoomTrafficAndEndsLines) {
  auto pair = testing_support::make_loopback_pair();
  ctx().socket = pair.server.get();
  ctx().telnet.output_binary = 1;
  post_message(kTestChannel, kMessageNotice, 0, "notice");
  post_message(kTestChannel, kMessageTeleconf, 3, "room talk");
  post_message(kTestChannel, kMessagePage, 0, "page\n");
  post_message(kTestChannel, kMessageNotice, 0, "%s", "");
  show_messages(ctx());
  flush_output(ctx());
  EXPECT_EQ(testing_support::read_available(pair.client.get()), "notice\r\npage\r\n");
  Message m;
  EXPECT_EQ(take_message(ctx(), m), 0);
  ctx().socket = -1;
}

TEST_F(ChannelTableTest, ClosedQueueRefusesAndDropsMessages) {
  post_message(kTestChannel, kMessageNotice, 0, "before");
  close_message_queue(ctx());
  post_message(kTestChannel, kMessageNotice, 0, "while ending");
  Message m;
  EXPECT_EQ(take_message(ctx(), m), 0);
}

TEST_F(ChannelTableTest, PostWakesTheSession) {
  take_wake(ctx());
  post_message(kTestChannel, kMessageNotice, 0, "x");
  EXPECT_TRUE(take_wake(ctx()));
  request_logoff(ctx(), kLogoffBySysop);
  EXPECT_TRUE(take_wake(ctx()));
  EXPECT_EQ(ctx().forced_logoff, kLogoffBySysop);
}

TEST_F(ChannelTableTest, ChannelInfoShowsPublishedNames) {
  set_remote_address(ctx(), "192.0.2.7");
  set_activity(ctx(), "Reading %s", std::string(200, 'm').c_str());
  ctx().user.handle = "Marek";
  mark_logged_on(ctx());
  ChannelInfo info = channel_info(kTestChannel);
  EXPECT_TRUE(info.occupied);
  EXPECT_TRUE(info.logged_on);
  EXPECT_EQ(info.remote_address, "192.0.2.7");
  EXPECT_EQ(info.handle, "Marek");
  EXPECT_EQ(info.activity.size(), kActivityMax);
  EXPECT_FALSE(channel_info(65).occupied);
}

TEST_F(ChannelTableTest, ChatKeysDropWhenFull) {
  for (int k = 0; k < 100; ++k) push_chat_key(ctx(), 'a' + k % 26);
  int taken = 0;
  while (take_chat_key(ctx()) >= 0) ++taken;
  EXPECT_EQ(taken, static_cast<int>(kChatKeyCount) - 1);
}

// Posters race with a session that drains its queue and ends: every message
// is either taken or dropped with the queue, none is left behind (the leak
// checker sees the rest), and ThreadSanitizer sees no race.
TEST_F(ChannelTableTest, ConcurrentPostersWhileTheSessionEnds) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&stop, t] {
      while (!stop.load()) {
        post_message(kTestChannel, kMessageNotice, 0, "from %d", t);
        (void)channel_info(kTestChannel);
      }
    });
  }
  Message m;
  int taken = 0;
  // Let the posters get going first: on a loaded machine the rounds below
  // could otherwise end before any poster has run.
  for (int spins = 0; taken == 0 && spins < 5000; ++spins) {
    if (take_message(ctx(), m)) ++taken;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Each round takes a bounded share: on many cores four posters outpace
  // one taker, and draining until empty would never end.
  for (int round = 0; round < 200; ++round) {
    for (int k = 0; k < 500 && take_message(ctx(), m); ++k) ++taken;
    set_activity(ctx(), "round %d", round);
  }
  close_message_queue(ctx());
  ctx().in_use = 0;
  stop = true;
  for (auto& th : posters) th.join();
  EXPECT_EQ(take_message(ctx(), m), 0);
  EXPECT_GT(taken, 0);
}

TEST(ProcessFlagsTest, GoingDownWakesEverySession) {
  Context& c = channel_context_create(kTestChannel);
  take_wake(c);
  set_system_going_down();
  EXPECT_TRUE(system_going_down());
  EXPECT_TRUE(take_wake(c));
  clear_system_going_down();
  EXPECT_FALSE(system_going_down());
}

}  // namespace
}  // namespace tarq
