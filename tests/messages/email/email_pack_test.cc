// The mail store's purge rules, applied through the store's pack.

#include "messages/email/email_pack.h"
#include "core/platform/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../store/store_fixture.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "store/record_store.h"

namespace tarq {
namespace {

using store_test::StoreFixture;

// Suite names as the store's own pack tests, so a run selected by name
// covers both.
using StorePack = StoreFixture;

class StorePackMail : public StoreFixture {
 protected:
  StorePackMail() { hold_days_ = 10; }
};

TEST_F(StorePackMail, MailExpiresByAgeNotByCount) {
  int64_t cutoff = now_seconds() - 10 * 86400;
  ASSERT_EQ(add("EMAIL", "old", 0, cutoff - 1), 1);
  ASSERT_EQ(add("EMAIL", "old permanent", kRecordPermanent, cutoff - 100), 2);
  ASSERT_EQ(add("EMAIL", "recent", 0, cutoff + 60), 3);
  ASSERT_EQ(add("EMAIL", "new", 0), 4);
  ASSERT_EQ(add("EMAIL", "new deleted", kRecordDeleted), 5);
  // Mail goes by age alone: the mail rules set no count limit.
  ASSERT_EQ(pack_email_store(), 0);
  EXPECT_EQ(titles("EMAIL"), (std::vector<std::string>{"old permanent", "recent", "new"}));
}

TEST_F(StorePack, MailWithNoHoldDaysDropsOnlyDeleted) {
  ASSERT_EQ(add("EMAIL", "ancient", 0, 1), 1);
  ASSERT_EQ(add("EMAIL", "gone", kRecordDeleted), 2);
  ASSERT_EQ(pack_email_store(), 0);
  EXPECT_EQ(titles("EMAIL"), (std::vector<std::string>{"ancient"}));
}

TEST_F(StorePack, DroppedMailDeletesItsAttachmentInsideUploadOnly) {
  auto touch = [](const std::string& p) { ASSERT_EQ(write_file_atomic(p, "x"), 0); };
  for (const char* f : {"UPLOAD/ATT1.TXT", "UPLOAD/OUTSIDE.TXT", "OUTSIDE.TXT", "UPLOAD/KEEP.TXT",
                        "UPLOAD/SHARED.TXT", "UPLOAD/FILEBASE.ZIP"}) {
    touch(path(f));
  }
  auto mail = [&](const char* title, const char* file, uint32_t flags) {
    BaseRecord rec;
    rec.title = title;
    rec.file_name = file;
    rec.flags = flags;
    ASSERT_GT(db_append("EMAIL", rec, "text"), 0);
  };
  mail("plain", "ATT1.TXT", kRecordDeleted);
  mail("with a path", "../OUTSIDE.TXT", kRecordDeleted);
  mail("kept", "KEEP.TXT", 0);
  mail("shared, dropped", "SHARED.TXT", kRecordDeleted);
  mail("shared, kept", "shared.txt", 0);
  mail("dots only", "..", kRecordDeleted);
  BaseRecord file_entry;
  file_entry.file_name = "FILEBASE.ZIP";
  file_entry.flags = kRecordDeleted;
  ASSERT_EQ(db_append("FILES", file_entry), 1);

  ASSERT_EQ(pack_email_store(), 0);
  ASSERT_EQ(db_pack("FILES", 0), 0);
  EXPECT_EQ(titles("EMAIL"), (std::vector<std::string>{"kept", "shared, kept"}));
  EXPECT_FALSE(file_exists(path("UPLOAD/ATT1.TXT")));
  EXPECT_FALSE(file_exists(path("UPLOAD/OUTSIDE.TXT")));
  EXPECT_TRUE(file_exists(path("OUTSIDE.TXT")));
  EXPECT_TRUE(file_exists(path("UPLOAD/KEEP.TXT")));
  EXPECT_TRUE(file_exists(path("UPLOAD/SHARED.TXT")));
  EXPECT_TRUE(file_exists(path("UPLOAD/FILEBASE.ZIP")));  // only the mail store deletes files
  EXPECT_TRUE(is_directory(dir_));
}

}  // namespace
}  // namespace tarq
