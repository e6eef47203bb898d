#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {
namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tarq-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};

TEST_F(AtomicFileTest, AppearsOnlyWhenCommitted) {
  const std::string path = dir_ + "/PACKET.QWK";
  ASSERT_EQ(write_file_atomic(path, "old"), 0);
  {
    AtomicFile f(path, 0600);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f.write("new "));
    EXPECT_TRUE(f.write("content"));
    EXPECT_EQ(read_whole_file(path), "old");  // nothing shows before the commit
    EXPECT_EQ(f.commit(), 0);
  }
  EXPECT_EQ(read_whole_file(path), "new content");
  EXPECT_EQ(file_mode(path), 0600);
  EXPECT_EQ(names(), std::vector<std::string>{"PACKET.QWK"});
}

TEST_F(AtomicFileTest, AbandonedWriterLeavesTheOldFileAndNoTemporary) {
  const std::string path = dir_ + "/PACKET.QWK";
  ASSERT_EQ(write_file_atomic(path, "old"), 0);
  {
    AtomicFile f(path);
    EXPECT_TRUE(f.write("half a packet"));
  }
  EXPECT_EQ(read_whole_file(path), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"PACKET.QWK"});

  AtomicFile nowhere(dir_ + "/missing/folder/X");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.write("x"));
  EXPECT_EQ(nowhere.commit(), -1);
}

}  // namespace
}  // namespace tarq
