// A store snapshot: every record and body as they stood when it was opened,
// also after appends, changes and a pack by others meanwhile.

#include <gtest/gtest.h>

#include <string>

#include "store/store_snapshot.h"
#include "store_fixture.h"

namespace tarq::store_test {
namespace {

class Snapshot : public StoreFixture {};

TEST_F(Snapshot, ReadsRecordsAndBodiesAsOpened) {
  // Enough bodies that a scan moves from single reads to reading NAME.BIN whole.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(add("SNAP", "title " + std::to_string(i)), i + 1);
  for (int i = 1; i <= 300; i += 3) {
    BaseRecord r;
    ASSERT_EQ(db_read("SNAP", i, r), 0);
    r.flags |= kRecordDeleted;
    ASSERT_EQ(db_write("SNAP", i, r), 0);
  }
  StoreSnapshot snap("SNAP");
  ASSERT_EQ(snap.count(), 300);
  // Others change the store after the snapshot: an append and a pack.
  add("SNAP", "late");
  ASSERT_EQ(db_pack("SNAP", 0), 0);
  ASSERT_EQ(db_count("SNAP"), 201);

  int seen = 0;
  snap.each([&](int pos, const BaseRecord& r) {
    ++seen;
    EXPECT_EQ(r.title, "title " + std::to_string(pos - 1));
    EXPECT_EQ(snap.body(r), make_body(r.title, 1)) << pos;
    return false;
  });
  EXPECT_EQ(seen, 300);

  std::vector<BaseRecord> block;
  EXPECT_EQ(snap.read(299, 10, block), 2);
  EXPECT_EQ(snap.read(301, 1, block), 0);
  EXPECT_EQ(StoreSnapshot("MISSING").count(), 0);
}

}  // namespace
}  // namespace tarq::store_test
