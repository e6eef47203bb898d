#include "core/platform/instance_lock.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/util/strings.h"

namespace tarq {
namespace {

// Each acquire opens the file anew, so two locks in one process conflict
// just as two processes do.
TEST(InstanceLock, OneHolderAtATimeAndTheOthersLearnWho) {
  char tmpl[] = "/tmp/tarq-instance-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/TARQ.PID";
  const std::string pid = format("pid %d, ", static_cast<int>(getpid()));
  {
    InstanceLock first;
    ASSERT_TRUE(first.acquire(path));
    EXPECT_EQ(file_mode(path), 0600);

    InstanceLock second;
    EXPECT_FALSE(second.acquire(path));
    EXPECT_FALSE(second.error());
    EXPECT_EQ(second.holder(), pid + "starting");

    first.describe("telnet port 2323, 4 nodes, board /srv/bbs");
    EXPECT_FALSE(second.acquire(path));
    EXPECT_EQ(second.holder(), pid + "telnet port 2323, 4 nodes, board /srv/bbs");
    first.describe("port 23");  // shorter: nothing of the longer text stays
    EXPECT_FALSE(second.acquire(path));
    EXPECT_EQ(second.holder(), pid + "port 23");
  }
  // The holder is gone (as when a server ends or crashes); the file stays
  // and the next one takes the lock.
  InstanceLock next;
  EXPECT_TRUE(next.acquire(path));

  InstanceLock nowhere;
  EXPECT_FALSE(nowhere.acquire(std::string(tmpl) + "/missing/TARQ.PID"));
  EXPECT_TRUE(nowhere.error());
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace tarq
