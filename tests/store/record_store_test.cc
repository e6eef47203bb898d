#include "store/record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/platform/fs.h"
#include "store_fixture.h"

namespace tarq {
namespace {

using store_test::make_body;
using store_test::StoreFixture;

TEST(BaseRecordCodec, RoundTripsEveryFieldAndCutsLongText) {
  BaseRecord rec;
  rec.number = 0x01020304;
  rec.flags = kRecordPrivate | kRecordRead;
  rec.title = std::string(200, 't');
  rec.from_name = "from";
  rec.from_user = -7;
  rec.origin = "origin";
  rec.network = 9;
  rec.to_name = std::string(41, 'n');
  rec.to_user = 12;
  rec.target_base = "FILES";
  rec.script_value = -1;
  rec.posted = -1234567890123;
  rec.counter = 0xffffffff;
  rec.file_name = std::string(64, 'f');
  rec.file_size = 77;
  rec.body_offset = 0xfffffff0;
  rec.body_length = 0x7fffffff;
  rec.reply_to = 3;
  rec.message_id = "<id>";

  BaseRecord back = decode_base_record(encode_base_record(rec).data());
  BaseRecord want = rec;
  want.title.resize(kTitleWidth - 1);
  want.to_name.resize(kNameWidth - 1);
  want.file_name.resize(kRecordFileNameWidth - 1);
  EXPECT_EQ(back, want);
}

TEST(BaseRecordCodec, GarbageDecodesWithinFieldWidths) {
  BaseRecordBytes junk;
  junk.fill(0xff);
  BaseRecord rec = decode_base_record(junk.data());
  EXPECT_EQ(rec.title.size(), kTitleWidth - 1);
  EXPECT_EQ(rec.message_id.size(), kMessageIdWidth - 1);
  EXPECT_EQ(rec.body_length, -1);
  // Re-encoding keeps every text NUL-terminated inside its field.
  BaseRecordBytes again = encode_base_record(rec);
  EXPECT_EQ(again[8 + kTitleWidth - 1], 0);
  EXPECT_EQ(again[372 + kMessageIdWidth - 1], 0);
  EXPECT_EQ(again[130], 0);  // reserved bytes are zero
}

using RecordStore = StoreFixture;

TEST_F(RecordStore, AppendNumbersFromOneAndFillsBodyAndTime) {
  BaseRecord first;
  first.title = "first";
  first.number = 99;      // ignored: the store numbers
  first.body_offset = 5;  // ignored: the store places bodies
  ASSERT_EQ(db_append("MSGS", first, "hello\r\n"), 1);
  EXPECT_EQ(first.number, 1u);
  EXPECT_GT(first.posted, 0);
  EXPECT_EQ(first.body_offset, 0u);
  EXPECT_EQ(first.body_length, 7);

  BaseRecord bare;
  bare.posted = 12345;
  ASSERT_EQ(db_append("MSGS", bare), 2);
  EXPECT_EQ(bare.number, 2u);
  EXPECT_EQ(bare.posted, 12345);  // a given time stays
  EXPECT_EQ(bare.body_offset, 0u);
  EXPECT_EQ(bare.body_length, 0);
  EXPECT_EQ(db_body("MSGS", bare), "");

  BaseRecord read;
  ASSERT_EQ(db_read("MSGS", 1, read), 0);
  EXPECT_EQ(read, first);
  EXPECT_EQ(db_body("MSGS", read), "hello\r\n");
  EXPECT_EQ(db_count("MSGS"), 2);
  // Created upper-case, whatever case the caller used.
  EXPECT_TRUE(file_exists(path("MSGS.IDX")));
  EXPECT_EQ(db_count("msgs"), 2);
}

TEST_F(RecordStore, ExistingFilesAreFoundIgnoringCase) {
  ASSERT_EQ(add("OLD", "a"), 1);
  std::filesystem::rename(path("OLD.IDX"), path("old.idx"));
  std::filesystem::rename(path("OLD.BIN"), path("Old.Bin"));
  EXPECT_EQ(db_count("OLD"), 1);
  ASSERT_EQ(add("OLD", "b"), 2);
  EXPECT_FALSE(file_exists(path("OLD.IDX")));  // appended to the existing file
  BaseRecord rec;
  ASSERT_EQ(db_read("OLD", 2, rec), 0);
  EXPECT_EQ(db_body("old", rec), make_body("b", 1));
}

TEST_F(RecordStore, MissingAndEmptyStoresReadAsEmpty) {
  BaseRecord rec;
  EXPECT_EQ(db_count("NONE"), 0);
  EXPECT_EQ(db_read("NONE", 1, rec), -1);
  EXPECT_EQ(db_write("NONE", 1, rec), -1);
  EXPECT_FALSE(file_exists(path("NONE.IDX")));  // db_write never creates
  EXPECT_EQ(db_find("NONE", 1), -1);
  EXPECT_EQ(db_pack("NONE", 0), 0);
  EXPECT_EQ(db_update("NONE", 1, [](BaseRecord&) { return true; }), -1);

  ASSERT_EQ(add("S", "one"), 1);
  for (int bad : {0, -1, 2}) {
    EXPECT_EQ(db_read("S", bad, rec), -1) << bad;
    EXPECT_EQ(db_write("S", bad, rec), -1) << bad;
  }
}

TEST_F(RecordStore, NumbersAreNeverReusedAfterPacks) {
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(add("M", std::to_string(i)), i);
  for (int p : {1, 2}) {
    ASSERT_EQ(db_update("M", p, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; }), p);
  }
  ASSERT_EQ(db_pack("M", 0), 0);
  EXPECT_EQ(db_find("M", 3), 1);
  EXPECT_EQ(db_find("M", 1), -1);
  EXPECT_EQ(add("M", "6"), 4);
  EXPECT_EQ(db_find("M", 6), 4);

  // Removing the newest records must not hand their numbers out again.
  for (uint32_t n : {5u, 6u}) {
    ASSERT_GT(db_update("M", n, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; }), 0);
  }
  ASSERT_EQ(db_pack("M", 0), 0);
  EXPECT_EQ(titles("M"), (std::vector<std::string>{"3", "4"}));
  BaseRecord next;
  ASSERT_EQ(db_append("M", next), 3);
  EXPECT_EQ(next.number, 7u);
  const int want_position[] = {-1, -1, 1, 2, -1, -1, 3};  // numbers 1..7
  for (uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(db_find("M", n), want_position[n - 1]) << n;
}

TEST_F(RecordStore, TornIndexIsCutBackBeforeAppending) {
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(add("T", std::to_string(i)), i);
  {
    std::ofstream out(path("T.IDX"), std::ios::app | std::ios::binary);
    out << std::string(100, '\xee');  // a record cut short
  }
  EXPECT_EQ(db_count("T"), 3);
  ASSERT_EQ(add("T", "4"), 4);
  EXPECT_EQ(file_length(path("T.IDX")), 4 * static_cast<int64_t>(kBaseRecordSize));
  BaseRecord rec;
  ASSERT_EQ(db_read("T", 4, rec), 0);
  EXPECT_EQ(rec.number, 4u);
  EXPECT_EQ(rec.title, "4");
  EXPECT_EQ(db_body("T", rec), make_body("4", 1));
  EXPECT_EQ(db_find("T", 4), 4);
}

TEST_F(RecordStore, StaleCopyNeverOverwritesAnotherRecord) {
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(add("W", std::to_string(i)), i);
  BaseRecord stale;
  ASSERT_EQ(db_read("W", 3, stale), 0);
  ASSERT_EQ(db_update("W", 1, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; }), 1);
  ASSERT_EQ(db_pack("W", 0), 0);  // number 3 moves to slot 2; slot 3 holds number 4

  stale.title = "stale";
  EXPECT_EQ(db_write("W", 3, stale), -1);
  EXPECT_EQ(titles("W"), (std::vector<std::string>{"2", "3", "4"}));

  // Update by number reaches the record where it is now.
  EXPECT_EQ(db_update("W", 3, [](BaseRecord& r) { ++r.counter; r.title = "counted"; return true; }), 2);
  EXPECT_EQ(db_update("W", 4, [](BaseRecord&) { return false; }), 3);  // no change, no write
  EXPECT_EQ(titles("W"), (std::vector<std::string>{"2", "counted", "4"}));
  EXPECT_EQ(db_update("W", 1, [](BaseRecord&) { return true; }), -1);

  // A fresh copy writes fine, and cannot move the body or change the number.
  BaseRecord fresh;
  ASSERT_EQ(db_read("W", 3, fresh), 0);
  fresh.body_offset = 0;
  fresh.body_length = 3;
  fresh.title = "edited";
  ASSERT_EQ(db_write("W", 3, fresh), 0);
  BaseRecord back;
  ASSERT_EQ(db_read("W", 3, back), 0);
  EXPECT_EQ(back.title, "edited");
  EXPECT_EQ(back.number, 4u);
  EXPECT_EQ(db_body("W", back), make_body("4", 1));
}

TEST_F(RecordStore, StaleCopyReadsItsOwnBodyAfterPack) {
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(add("B", std::to_string(i)), i);
  BaseRecord before3, before4;
  ASSERT_EQ(db_read("B", 3, before3), 0);
  ASSERT_EQ(db_read("B", 4, before4), 0);
  for (int p : {1, 3}) {
    ASSERT_EQ(db_update("B", p, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; }), p);
  }
  ASSERT_EQ(db_pack("B", 0), 0);
  // Copies taken before the pack hold offsets into the old NAME.BIN.
  EXPECT_EQ(db_body("B", before4), make_body("4", 1));
  EXPECT_EQ(db_body("B", before3), "");  // packed away
}

TEST_F(RecordStore, PointersGrowOnDemandAndKeepBit31) {
  ASSERT_EQ(db_pointer_set("P", 10, 0x80000005u), 0);
  EXPECT_EQ(file_length(path("P.PTR")), 40);
  for (int u = 1; u <= 9; ++u) EXPECT_EQ(db_pointer_get("P", u), 0u) << u;
  EXPECT_EQ(db_pointer_get("P", 10), 0x80000005u);
  EXPECT_EQ(db_pointer_get("P", 11), 0u);
  EXPECT_EQ(db_pointer_get("P", 0), 0u);
  EXPECT_EQ(db_pointer_get("P", -3), 0u);
  EXPECT_EQ(db_pointer_set("P", 0, 1), -1);
  EXPECT_EQ(db_pointer_get("NOPTR", 1), 0u);

  ASSERT_EQ(db_pointer_set("P", 2, 7), 0);
  EXPECT_EQ(db_pointer_get("P", 2), 7u);
  EXPECT_EQ(db_pointer_get("P", 10), 0x80000005u);
  // A word cut short at the end reads as nothing.
  std::filesystem::resize_file(path("P.PTR"), 38);
  EXPECT_EQ(db_pointer_get("P", 10), 0u);
  EXPECT_EQ(db_pointer_get("P", 2), 7u);
}

// Damaged files: each case writes raw .IDX/.BIN bytes and says what the
// store must still make of them.
struct DamageCase {
  const char* what;
  int records;            // well-formed records written first (bodies "body<n>")
  std::string idx_extra;  // bytes behind them
  int64_t bin_cut;        // cut NAME.BIN to this length (-1: leave it)
  int bad_slot;           // slot whose body fields are overwritten (0: none)
  uint32_t bad_offset;
  int32_t bad_length;
  int want_count;

  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }
};

class RecordStoreDamage : public StoreFixture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(RecordStoreDamage, FailsClearlyPerRecord) {
  const DamageCase& c = GetParam();
  std::string idx, bin;
  for (int i = 1; i <= c.records; ++i) {
    BaseRecord rec;
    rec.number = static_cast<uint32_t>(i);
    rec.title = "r" + std::to_string(i);
    std::string body = "body" + std::to_string(i);
    rec.body_offset = static_cast<uint32_t>(bin.size());
    rec.body_length = static_cast<int32_t>(body.size());
    if (i == c.bad_slot) {
      rec.body_offset = c.bad_offset;
      rec.body_length = c.bad_length;
    }
    bin += body;
    BaseRecordBytes bytes = encode_base_record(rec);
    idx.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  idx += c.idx_extra;
  if (c.bin_cut >= 0) bin.resize(static_cast<size_t>(c.bin_cut));
  ASSERT_EQ(write_file_atomic(path("D.IDX"), idx), 0);
  ASSERT_EQ(write_file_atomic(path("D.BIN"), bin), 0);

  EXPECT_EQ(db_count("D"), c.want_count);
  for (int p = 1; p <= c.want_count; ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("D", p, rec), 0);
    EXPECT_EQ(db_find("D", rec.number), p);
    std::string want = "body" + std::to_string(p);
    bool bad = p == c.bad_slot ||
               (c.bin_cut >= 0 && static_cast<int64_t>(rec.body_offset) + rec.body_length > c.bin_cut);
    EXPECT_EQ(db_body("D", rec), bad ? "" : want) << c.what << " slot " << p;
  }
  BaseRecord rec;
  EXPECT_EQ(db_read("D", c.want_count + 1, rec), -1);

  // The pack keeps every readable record; a broken body is lost for its
  // record alone.
  ASSERT_EQ(db_pack("D", 0), 0);
  EXPECT_EQ(db_count("D"), c.want_count);
  for (int p = 1; p <= c.want_count; ++p) {
    ASSERT_EQ(db_read("D", p, rec), 0);
    std::string body = db_body("D", rec);
    EXPECT_TRUE(body.empty() || body == "body" + std::to_string(p)) << c.what << " slot " << p;
    if (p == c.bad_slot) {
      EXPECT_EQ(rec.body_length, 0) << c.what;
    }
  }
  // And the store still takes appends behind whatever was there.
  BaseRecord more;
  ASSERT_EQ(db_append("D", more, "more"), c.want_count + 1);
  EXPECT_EQ(db_body("D", more), "more");
  EXPECT_EQ(file_length(path("D.IDX")), (c.want_count + 1) * static_cast<int64_t>(kBaseRecordSize));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordStoreDamage,
    ::testing::Values(DamageCase{"zero-length", 0, "", -1, 0, 0, 0, 0},
                      DamageCase{"only a partial record", 0, std::string(431, 'x'), -1, 0, 0, 0, 0},
                      DamageCase{"partial record behind two", 2, std::string(17, '\0'), -1, 0, 0, 0, 2},
                      DamageCase{"offset past the end of BIN", 3, "", -1, 2, 1000000, 5, 3},
                      DamageCase{"length past the end of BIN", 3, "", -1, 2, 0, 100000, 3},
                      DamageCase{"negative length", 3, "", -1, 2, 0, -5, 3},
                      DamageCase{"huge length", 3, "", -1, 2, 0, 0x7fffffff, 3},
                      DamageCase{"offset plus length wraps", 3, "", -1, 2, 0xffffffff, 0x7fffffff, 3},
                      DamageCase{"BIN cut short", 3, "", 12, 0, 0, 0, 3},
                      DamageCase{"BIN empty", 3, "", 0, 0, 0, 0, 3}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(RecordStore, GarbageIndexNeverCrashesAndRefusesNumbersBeyondRange) {
  // A last record whose number is at the top of the range: nothing may be
  // numbered past it.
  BaseRecord top;
  top.number = kMaxRecordNumber;
  BaseRecordBytes bytes = encode_base_record(top);
  ASSERT_EQ(write_file_atomic(path("G.IDX"), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())), 0);
  BaseRecord rec;
  EXPECT_EQ(db_append("G", rec, "x"), -1);
  EXPECT_EQ(db_count("G"), 1);
  EXPECT_FALSE(file_exists(path("G.BIN")) && file_length(path("G.BIN")) > 0);
}

}  // namespace
}  // namespace tarq
