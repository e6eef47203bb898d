#include "store/user_record.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util/cp437.h"

namespace tarq {
namespace {

// Every field set to a value of its own, so a field written over another or
// decoded from the wrong place shows up.
UserRecord full_record() {
  UserRecord r;
  for (const auto& f : user_text_fields()) r.*f.member = std::string(f.name).substr(0, f.width - 1);
  int32_t v = -7;
  for (const auto& f : user_int_fields()) r.*f.member = v++ * 1000003;
  for (size_t i = 0; i < kUserExtraCount; ++i) r.extra[i] = "extra " + std::to_string(i);
  for (size_t i = 0; i < kUserColorCount; ++i) r.colors[i] = static_cast<uint8_t>(30 + i);
  r.last_new_scan = 4000000000LL;  // beyond int32: stored unsigned
  r.must_change_password = true;
  r.charset = kCharsetUtf8;
  return r;
}

TEST(UserRecordCodec, EveryFieldSurvivesARoundTrip) {
  UserRecord r = full_record();
  EXPECT_EQ(decode_user(encode_user(r)), r);
}

TEST(UserRecordCodec, IntegersAreLittleEndian) {
  UserRecord r;
  r.number = 0x01020304;
  r.credits = -2;
  UserRecordBytes b = encode_user(r);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ((std::array<uint8_t, 4>{b[260], b[261], b[262], b[263]}),
            (std::array<uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
}

// Over-long values are cut to width - 1 and leave the next field alone.
TEST(UserRecordCodec, LongTextIsCutInsideItsField) {
  for (const auto& f : user_text_fields()) {
    SCOPED_TRACE(f.name);
    UserRecord r = full_record();
    UserRecord before = r;
    r.*f.member = std::string(f.width + 20, 'Q');
    UserRecordBytes b = encode_user(r);
    EXPECT_EQ(b[f.offset + f.width - 1], 0);
    UserRecord back = decode_user(b);
    EXPECT_EQ(back.*f.member, std::string(f.width - 1, 'Q'));
    back.*f.member = before.*f.member;
    EXPECT_EQ(back, before);
  }
  UserRecord r;
  r.extra[7] = std::string(100, 'E');
  UserRecord back = decode_user(encode_user(r));
  EXPECT_EQ(back.extra[7], std::string(kExtraWidth - 1, 'E'));
  EXPECT_EQ(back.macro_a, "");
}

TEST(UserRecordCodec, TextStopsAtEmbeddedNul) {
  UserRecord r;
  r.handle = std::string("Ann\0Secret", 10);
  EXPECT_EQ(decode_user(encode_user(r)).handle, "Ann");
}

// Bytes from a damaged file: no NUL anywhere, every bit set.
TEST(UserRecordCodec, GarbageDecodesWithinWidths) {
  UserRecordBytes junk;
  junk.fill(0xFF);
  UserRecord r = decode_user(junk);
  for (const auto& f : user_text_fields()) EXPECT_EQ((r.*f.member).size(), f.width - 1) << f.name;
  EXPECT_EQ(r.security_level, -1);
  EXPECT_EQ(r.last_new_scan, 0xFFFFFFFFLL);
  EXPECT_TRUE(r.must_change_password);
}

TEST(UserRecordCodec, UnlistedBytesStayZero) {
  UserRecordBytes b = encode_user(full_record());
  for (size_t i : {243u, 847u, 893u, 894u, 895u}) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[kUserCharsetOffset], kCharsetUtf8);
  for (size_t i = kUserCharsetOffset + 1; i < kUserRecordSize; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(UserRecordCodec, TimesOutsideUnsigned32BitsAreStoredAsZero) {
  for (int64_t t : {int64_t{-5}, int64_t{1} << 33}) {
    UserRecord r;
    r.last_new_scan = t;
    EXPECT_EQ(decode_user(encode_user(r)).last_new_scan, 0) << t;
  }
}

}  // namespace
}  // namespace tarq
