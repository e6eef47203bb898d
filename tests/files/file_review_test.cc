// The one-file review: who may edit an entry, and what each edit key leaves
// in the store and on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/file_review.h"
#include "files_fixture.h"

namespace tarq::files_test {
namespace {

class Review : public FileBoard {
 public:
  void review(const std::string& keys) {
    returned_ = false;
    start([](Context& c) { review_files(c); });
    type(keys);
    EXPECT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
  }
  BaseRecord entry(int pos) {
    BaseRecord r;
    EXPECT_EQ(db_read("UTILS", pos, r), 0);
    return r;
  }
};

TEST_F(Review, EditKeysByRight) {
  const int pos = put_file(kUtils, "TOOL.ZIP", "data", "Old title");
  conf().Bases[kUtils].CoSysop = 42;
  publish();
  struct Case {
    const char* what;
    int number, level;
    bool edits, toggles;
  } cases[] = {
      {"caller", 7, 10, false, false},
      {"co-sysop", 42, 10, true, false},
      {"sysop", 1, 255, true, true},
  };
  for (const Case& c : cases) {
    ctx().user.number = c.number;
    ctx().user.security_level = c.level;
    const uint32_t flags = entry(pos).flags;
    // E: a new title (the line starts from the old one: clear it first), O:
    // offline, Q. Without edit rights E and O are ignored keys.
    review(c.edits ? "1E" + std::string(20, '\b') + "New title\rOQ" : "1EOQ");
    EXPECT_EQ(entry(pos).title == "New title", c.edits) << c.what;
    EXPECT_EQ((entry(pos).flags ^ flags) == kRecordOffline, c.toggles) << c.what;
    BaseRecord r = entry(pos);
    r.title = "Old title";
    r.flags &= ~kRecordOffline;
    ASSERT_EQ(db_write("UTILS", pos, r), 0);
  }
}

TEST_F(Review, DeleteKeepsTheFileUnlessAsked) {
  const int keep = put_file(kUtils, "KEEP.ZIP", "k", "keep the file");
  const int drop = put_file(kUtils, "DROP.ZIP", "d", "drop the file");
  ctx().user.number = 1;
  ctx().user.security_level = 255;
  review("1XYN" "XYY");
  EXPECT_TRUE(entry(keep).flags & kRecordDeleted);
  EXPECT_TRUE(entry(drop).flags & kRecordDeleted);
  EXPECT_TRUE(std::filesystem::exists(dir() + "/utils/KEEP.ZIP"));
  EXPECT_FALSE(std::filesystem::exists(dir() + "/utils/DROP.ZIP"));
}

}  // namespace
}  // namespace tarq::files_test
