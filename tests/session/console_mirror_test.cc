#include "session/console_mirror.h"

#include <gtest/gtest.h>

#include "session/context.h"

namespace tarq {
namespace {

class Mirror : public ::testing::Test {
 protected:
  void TearDown() override { mirror_unwatch(); }
};

TEST_F(Mirror, CopiesOnlyTheWatchedChannelUntilUnwatched) {
  mirror_output(3, "before");
  mirror_watch(3);
  EXPECT_EQ(watched_channel(), 3);
  mirror_output(2, "other caller");
  mirror_output(3, "MAIN menu");
  mirror_output(3, "\r\nCommand: ");
  EXPECT_EQ(mirror_take(), "MAIN menu\r\nCommand: ");
  EXPECT_EQ(mirror_take(), "");
  mirror_unwatch();
  EXPECT_EQ(watched_channel(), -1);
  mirror_output(3, "after");
  EXPECT_EQ(mirror_take(), "");
}

TEST_F(Mirror, AFullCopyDropsRatherThanWaits) {
  mirror_watch(1);
  const std::string chunk(kMirrorBufferMax / 2 + 1, 'x');
  mirror_output(1, chunk);
  mirror_output(1, chunk);  // does not fit: dropped at once
  const std::string taken = mirror_take();
  EXPECT_EQ(taken.substr(0, chunk.size()), chunk);
  EXPECT_EQ(taken.substr(chunk.size()), "\r\n[...]\r\n");
  mirror_output(1, "next");
  EXPECT_EQ(mirror_take(), "next");
}

TEST_F(Mirror, TheWatcherLearnsTheSessionEndedEvenIfTheLineIsTakenAgain) {
  mirror_watch(4);
  mirror_session_ended(5);
  EXPECT_FALSE(mirror_ended());
  mirror_session_ended(4);
  EXPECT_TRUE(mirror_ended());
  mirror_watch(4);  // a new watch starts clean
  EXPECT_FALSE(mirror_ended());
}

}  // namespace
}  // namespace tarq
