#include "messages/clean_databases.h"

#include <gtest/gtest.h>

#include "../store/store_fixture.h"
#include "core/config/config.h"
#include "core/platform/fs.h"

namespace tarq {
namespace {

using CleanDatabases = store_test::StoreFixture;

TEST_F(CleanDatabases, PacksMessageBasesToTheirLimitOthersAndMailWithout) {
  Config c = *cfg_snapshot();
  c.Topics = {TopicGroup{'A', 'M', "Messages"}, TopicGroup{'B', 'F', "Files"}};
  BaseDef msgs;
  msgs.File = "MSGS";
  msgs.Group = 'A';
  msgs.MaxEntries = 2;
  BaseDef files = msgs;
  files.File = "FILES";
  files.Group = 'B';  // a file base: its MaxEntries is no limit
  BaseDef unposted = msgs;
  unposted.File = "EMPTY";
  c.Bases = {msgs, files, unposted};
  config_publish(c);

  for (const char* store : {"MSGS", "FILES"}) {
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(add(store, std::to_string(i), i == 4 ? kRecordDeleted : 0), i);
  }
  ASSERT_EQ(add("EMAIL", "kept"), 1);
  ASSERT_EQ(add("EMAIL", "gone", kRecordDeleted), 2);
  ASSERT_EQ(add("NEWUPLDS", "left alone", kRecordDeleted), 1);

  EXPECT_EQ(clean_databases(), 0);
  EXPECT_EQ(titles("MSGS"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(titles("FILES"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(titles("EMAIL"), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(db_count("NEWUPLDS"), 1);
  EXPECT_EQ(db_count("EMPTY"), 0);
  std::string log = read_whole_file(path("BBS.LOG")).value_or("");
  EXPECT_NE(log.find(" [00] Database maintenance complete"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarq
