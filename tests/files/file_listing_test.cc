// The listing dialogue: page prompts, tagging by number, the batch queue's
// refusals and the bases a caller may see.

#include <gtest/gtest.h>

#include <string>

#include "files/batch_queue.h"
#include "files/downloads.h"
#include "files/file_listing.h"
#include "files_fixture.h"

namespace tarq::files_test {
namespace {

class Listing : public FileBoard {
 public:
  // Runs `body` with `keys` typed ahead and waits for it to return.
  void run(const std::function<void(Context&)>& body, const std::string& keys) {
    returned_ = false;
    start(body);
    type(keys);
    EXPECT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
  }
  std::vector<std::string> queued() {
    std::vector<std::string> names;
    for (const BatchEntry& e : batch_queue(ctx())) names.push_back(e.file_name);
    return names;
  }
};

TEST_F(Listing, PagePromptTagsOnlyFilesOfThisPage) {
  for (int i = 1; i <= 8; ++i) put_file(kUtils, "F" + std::to_string(i) + ".ZIP", "data", "File " + std::to_string(i));
  ctx().user.page_length = 8;  // 5 lines a page: the heading and three files, then two more lines
  // Page 1 shows files 1-3: tag 2. Page 2 shows 4-8: 2 is from the page before
  // and is ignored, 5 is tagged, then Q ends without a final prompt.
  run([](Context& c) { list_files(c, {kUtils}, mask_match("*.*"), false); }, "2\r" "2" "5" "Q");
  EXPECT_EQ(queued(), (std::vector<std::string>{"F2.ZIP", "F5.ZIP"}));
  EXPECT_EQ(seen_.find("No matching files"), std::string::npos);
}

TEST_F(Listing, RefusalsOfTheBatchQueue) {
  const int off = put_file(kUtils, "OFF.ZIP", "x", "offline");
  BaseRecord r;
  ASSERT_EQ(db_read("UTILS", off, r), 0);
  r.flags |= kRecordOffline;
  ASSERT_EQ(db_write("UTILS", off, r), 0);
  const int gone = put_file(kUtils, "GONE.ZIP", "x", "gone");
  std::filesystem::remove(dir() + "/utils/GONE.ZIP");
  const int secret = put_file(kHidden, "SECRET.ZIP", "x", "not for level 10");
  const int ok = put_file(kUtils, "OK.ZIP", "x", "fine");

  struct Case {
    int base, position;
    TagResult result;
  } cases[] = {{kUtils, off, TagResult::kOffline},   {kUtils, gone, TagResult::kMissing},
               {kHidden, secret, TagResult::kNotAllowed}, {kUtils, ok, TagResult::kTagged},
               {kUtils, ok, TagResult::kAlreadyTagged}};
  for (const Case& c : cases) {
    ASSERT_EQ(db_read(conf().Bases[static_cast<size_t>(c.base)].File, c.position, r), 0);
    EXPECT_EQ(add_to_batch(ctx(), c.base, c.position, r), c.result) << r.file_name;
  }
  for (int i = 0; i < 49; ++i) {
    const int pos = put_file(kGames, "G" + std::to_string(i), "x", "g");
    ASSERT_EQ(db_read("GAMES", pos, r), 0);
    ASSERT_EQ(add_to_batch(ctx(), kGames, pos, r), TagResult::kTagged);
  }
  const int last = put_file(kGames, "LAST", "x", "g");
  ASSERT_EQ(db_read("GAMES", last, r), 0);
  EXPECT_EQ(add_to_batch(ctx(), kGames, last, r), TagResult::kFull);
  EXPECT_TRUE(remove_from_batch(ctx(), 2));
  EXPECT_EQ(batch_queue(ctx())[1].file_name, "G1");
}

TEST_F(Listing, SearchesSeeNameTitleAndLongDescription) {
  put_file(kUtils, "ALPHA.ZIP", "x", "first tool");
  put_file(kGames, "BETA.ZIP", "x", "a game", "with a Dragon inside\r\n");
  put_file(kHidden, "DRAGON.ZIP", "x", "hidden dragon");
  // "Scan all topic areas?" Yes: every base the caller may read.
  run([](Context& c) { list_files(c, choose_scan_bases(c), text_match("dragon"), true); }, "Y\r");
  EXPECT_NE(seen_.find("BETA.ZIP"), std::string::npos);
  EXPECT_EQ(seen_.find("DRAGON.ZIP"), std::string::npos);  // a base above the caller's level
  EXPECT_EQ(seen_.find("ALPHA.ZIP"), std::string::npos);
}

TEST_F(Listing, NewFilesScanUsesDaysThenTheLastScan) {
  const int old_pos = put_file(kUtils, "OLD.ZIP", "x", "old");
  BaseRecord r;
  ASSERT_EQ(db_read("UTILS", old_pos, r), 0);
  r.posted -= 5 * 86400;
  ASSERT_EQ(db_write("UTILS", old_pos, r), 0);
  put_file(kUtils, "NEW.ZIP", "x", "new");
  ctx().user.new_scan_days = 3;
  ctx().user.last_new_scan = 0;
  run([](Context& c) { new_files_scan(c); }, "N\r");
  EXPECT_NE(seen_.find("NEW.ZIP"), std::string::npos);
  EXPECT_EQ(seen_.find("OLD.ZIP"), std::string::npos);
  EXPECT_GT(ctx().user.last_new_scan, 0);
}

}  // namespace
}  // namespace tarq::files_test
