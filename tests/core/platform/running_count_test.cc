#include "core/platform/running_count.h"

#include <thread>

#include <gtest/gtest.h>

#include "core/platform/thread.h"

namespace tarq {
namespace {

TEST(RunningCountThreads, WaitNoneEndsWithTheLastThread) {
  RunningCount count;
  EXPECT_TRUE(count.wait_none(0));
  count.started();
  count.started();
  EXPECT_EQ(count.now(), 2);
  EXPECT_FALSE(count.wait_none(0));
  EXPECT_FALSE(count.wait_none(30));
  std::thread first([&] { count.ended(); });
  std::thread last([&] {
    sleep_ms(100);
    count.ended();
  });
  EXPECT_TRUE(count.wait_none(10000));
  EXPECT_EQ(count.now(), 0);
  first.join();
  last.join();
}

}  // namespace
}  // namespace tarq
