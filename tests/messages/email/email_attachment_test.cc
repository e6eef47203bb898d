#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/fs.h"
#include "email_fixture.h"

namespace tarq::email_test {
namespace {

using AttachmentName = EmailBoard;

struct ClaimCase {
  const char* label;
  std::vector<std::string> existing;
  std::string offered;
  std::string want;
};

TEST_F(AttachmentName, TakesTheFirstFreeName) {
  const ClaimCase cases[] = {
      {"free", {}, "REPORT.TXT", "REPORT.TXT"},
      {"two taken", {"REPORT.TXT", "1_REPORT.TXT"}, "REPORT.TXT", "2_REPORT.TXT"},
      {"taken in another case", {"report.txt"}, "REPORT.TXT", "1_REPORT.TXT"},
      {"path reduced to its name", {}, "../../etc/passwd", "passwd"},
      {"backslash path", {}, "C:\\DOS\\GAME.ZIP", "GAME.ZIP"},
      {"nothing usable", {}, "../", ""},
      {"cut to 63", {}, std::string(80, 'a'), std::string(63, 'a')},
  };
  for (const ClaimCase& c : cases) {
    const std::string folder = dir_ + "/claim";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const std::string& name : c.existing) menu_test::write_file(folder + "/" + name, "old " + name);
    EXPECT_EQ(claim_attachment_name(folder, c.offered), c.want) << c.label;
    for (const std::string& name : c.existing) {
      EXPECT_EQ(menu_test::read_file(folder + "/" + name), "old " + name) << c.label;
    }
  }
}

TEST_F(AttachmentName, GivesUpAfterTheLastNumber) {
  const std::string folder = dir_ + "/full";
  std::filesystem::create_directories(folder);
  menu_test::write_file(folder + "/A.TXT", "");
  for (int i = 1; i <= 999; ++i) menu_test::write_file(folder + "/" + std::to_string(i) + "_A.TXT", "");
  EXPECT_EQ(claim_attachment_name(folder, "A.TXT"), "");
}

TEST_F(AttachmentName, StoreMovesTheFileWithoutReplacingOne) {
  menu_test::write_file(conf_.Upload + "/REPORT.TXT", "someone else's");
  const std::string received = conf_.Temp + "/REPORT.TXT";
  menu_test::write_file(received, "mine");
  EXPECT_EQ(store_attachment(received), "1_REPORT.TXT");
  EXPECT_EQ(menu_test::read_file(conf_.Upload + "/REPORT.TXT"), "someone else's");
  EXPECT_EQ(menu_test::read_file(conf_.Upload + "/1_REPORT.TXT"), "mine");
  EXPECT_FALSE(file_exists(received));
  // A file that is gone leaves no claimed name behind.
  EXPECT_EQ(store_attachment(conf_.Temp + "/GONE.TXT"), "");
  EXPECT_FALSE(file_exists(conf_.Upload + "/GONE.TXT"));
}

using AttachmentNameConcurrency = EmailBoard;

TEST_F(AttachmentNameConcurrency, ChannelsNeverShareAName) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[static_cast<size_t>(t)].push_back(claim_attachment_name(conf_.Upload, "SAME.ZIP"));
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::string> names;
  for (const auto& list : got) {
    for (const std::string& n : list) {
      EXPECT_FALSE(n.empty());
      names.insert(n);
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace tarq::email_test
