#include "core/platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-log-XXXXXX";
    dir_ = mkdtemp(tmpl);
    log_set_folder(dir_);
  }
  void TearDown() override {
    log_set_folder("");
    log_set_limit(0);
    std::string cmd = "rm -rf " + dir_;
    (void)system(cmd.c_str());
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(read_whole_file(dir_ + "/BBS.LOG").value_or(""));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string dir_;
};

TEST_F(LogTest, WritesTheLineForm) {
  log_line(3, "%s logged off (%d min)", "Ann", 12);
  log_line(0, "%s", std::string(2000, 'x').c_str());
  log_line(1, "forged\nline");
  auto l = lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[03\] Ann logged off \(12 min\)\r)")))
      << l[0];
  // 20 for the date, 6 for " [00] ", 1023 text, CR.
  EXPECT_EQ(l[1].size(), 19u + 6u + 1023u + 1u);
  EXPECT_NE(l[2].find("forged\\x0Aline"), std::string::npos) << l[2];
}

// What a caller typed reaches the log with its control bytes written out:
// no second line, no escape sequence, no C1 byte; CP437 letters stay.
TEST_F(LogTest, ControlBytesAreWrittenOut) {
  struct Case {
    std::string text, logged;
  };
  const Case cases[] = {
      {"a\rb", "a\\x0Db"},
      {"\x1b[2Jwiped", "\\x1B[2Jwiped"},
      {"\x9b" "2J\x9d" "0;x\x07", "\\x9B2J\\x9D0;x\\x07"},
      {"tab\there\x7f", "tab\\x09here\\x7F"},
      {"Andr\x82 \xe1\xa0", "Andr\\x82 \xe1\xa0"},  // 0x82 is C1 to a Latin-1 reader; 0xA0 up stays
  };
  for (const Case& c : cases) log_text(2, c.text);
  auto l = lines();
  ASSERT_EQ(l.size(), std::size(cases));
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l[i].substr(25), cases[i].logged + "\r") << i;
  }
}

// Lines from many threads arrive whole: no interleaving inside a line.
TEST_F(LogTest, ManyThreadsWriteWholeLines) {
  const int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) log_line(t, "thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
    });
  }
  for (auto& th : threads) th.join();
  auto l = lines();
  ASSERT_EQ(l.size(), static_cast<size_t>(kThreads * kLines));
  std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[0(\d)\] thread (\d) line \d+ ([a-h])+\r)");
  for (const auto& line : l) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_EQ(m[1], m[2]);
  }
}

// The log is kept to its limit: the line that takes it beyond moves it to
// BBS.OLD (replacing the one before), so the two files together never hold
// much more than twice the limit, every line stays whole, and the newest
// lines are always there. Both files are private.
TEST_F(LogTest, MovesToBbsOldBeyondTheLimit) {
  constexpr int64_t kLimit = 8192;
  log_set_limit(kLimit);
  const std::string text(100, 'x');
  constexpr size_t kLine = 19 + 6 + 105 + 2;  // date, channel, text, CR LF
  for (int i = 0; i < 300; ++i) log_line(1, "%04d %s", i, text.c_str());
  const std::string log = read_whole_file(dir_ + "/BBS.LOG").value_or("");
  const std::string old = read_whole_file(dir_ + "/BBS.OLD").value_or("");
  EXPECT_LE(static_cast<int64_t>(log.size()), kLimit);
  EXPECT_GT(static_cast<int64_t>(old.size()), kLimit);
  EXPECT_LE(static_cast<int64_t>(old.size()), kLimit + static_cast<int64_t>(kLine));
  EXPECT_NE(log.find("0299 x"), std::string::npos);
  // Together they hold the newest lines without a gap.
  const std::string both = old + log;
  ASSERT_EQ(both.size() % kLine, 0u);
  const size_t first = std::stoul(both.substr(25, 4));
  EXPECT_EQ(both.size() / kLine, 300 - first);
  EXPECT_EQ(file_mode(dir_ + "/BBS.LOG"), 0600);
  EXPECT_EQ(file_mode(dir_ + "/BBS.OLD"), 0600);

  // A limit below the smallest sensible one (4 KB) is raised to it.
  file_delete(dir_ + "/BBS.LOG");
  file_delete(dir_ + "/BBS.OLD");
  log_set_limit(10);
  for (int i = 0; i < 40; ++i) log_line(1, "%04d %s", i, text.c_str());
  EXPECT_EQ(file_length(dir_ + "/BBS.OLD"), static_cast<int64_t>(32 * kLine));
  EXPECT_EQ(file_length(dir_ + "/BBS.LOG"), static_cast<int64_t>(8 * kLine));
}

}  // namespace
}  // namespace tarq
