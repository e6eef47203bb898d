#include "users/passwords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarq {
namespace {

TEST(Passwords, SetThenCheckIgnoresCase) {
  UserRecord r;
  r.password = "OLDTEXT";
  r.must_change_password = true;
  ASSERT_TRUE(set_password(r, "Tulip7"));
  EXPECT_EQ(r.password, "");  // never kept in clear
  EXPECT_EQ(r.password_hash.rfind("$y$", 0), 0u) << r.password_hash;
  EXPECT_FALSE(r.must_change_password);
  EXPECT_EQ(r.password_hash.find("TULIP7"), std::string::npos);

  struct Case {
    const char* typed;
    bool ok;
  } cases[] = {
      {"Tulip7", true}, {"TULIP7", true}, {"tulip7", true}, {"tulip", false},
      {"tulip77", false}, {"", false}, {"OLDTEXT", false}, {" tulip7", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_password(r, c.typed), c.ok) << c.typed;
}

TEST(Passwords, HashSurvivesTheRecordCodec) {
  UserRecord r;
  ASSERT_TRUE(set_password(r, "river"));
  UserRecord back = decode_user(encode_user(r));
  EXPECT_TRUE(check_password(back, "RIVER"));
  EXPECT_FALSE(check_password(back, "RIVET"));
}

TEST(Passwords, EachHashHasItsOwnSalt) {
  UserRecord a, b;
  ASSERT_TRUE(set_password(a, "same"));
  ASSERT_TRUE(set_password(b, "same"));
  EXPECT_NE(a.password_hash, b.password_hash);
}

TEST(Passwords, RefusesUnusablePasswords) {
  UserRecord r;
  ASSERT_TRUE(set_password(r, "keep"));
  std::string hash = r.password_hash;
  EXPECT_FALSE(set_password(r, ""));
  EXPECT_FALSE(set_password(r, std::string("ab\0cd", 5)));
  EXPECT_EQ(r.password_hash, hash);
  EXPECT_FALSE(check_password(r, std::string("keep\0x", 6)));
}

// Records as they may come from a file: no password at all, a damaged hash,
// an imported clear text.
TEST(Passwords, StoredFormsFromFiles) {
  struct Case {
    const char* name;
    std::string clear;
    std::string hash;
    const char* typed;
    bool ok;
  } cases[] = {
      {"no password never matches empty", "", "", "", false},
      {"no password never matches text", "", "", "X", false},
      {"damaged hash", "", "*0", "*0", false},
      {"hash that is not a crypt string", "", "garbage", "garbage", false},
      {"legacy clear text, other case", "OPENSESAME", "", "opensesame", true},
      {"legacy clear text, wrong", "OPENSESAME", "", "opensesam", false},
      {"legacy empty clear text", "", "", "", false},
  };
  for (const auto& c : cases) {
    UserRecord r;
    r.password = c.clear;
    r.password_hash = c.hash;
    EXPECT_EQ(check_password(r, c.typed), c.ok) << c.name;
  }
  // A stored hash wins over a clear text left beside it.
  UserRecord r;
  ASSERT_TRUE(set_password(r, "new"));
  r.password = "OLD";
  EXPECT_FALSE(check_password(r, "old"));
  EXPECT_TRUE(check_password(r, "new"));
}

TEST(Passwords, LegacyClearTextIsRehashedOnSuccess) {
  UserRecord r;
  r.password = "MARIGOLD";
  ASSERT_TRUE(password_is_legacy(r));

  EXPECT_FALSE(check_password_and_upgrade(r, "tulip"));
  EXPECT_EQ(r.password, "MARIGOLD");  // a wrong guess changes nothing

  ASSERT_TRUE(check_password_and_upgrade(r, "marigold"));
  EXPECT_FALSE(password_is_legacy(r));
  EXPECT_EQ(r.password, "");
  UserRecord saved = decode_user(encode_user(r));
  EXPECT_TRUE(check_password(saved, "Marigold"));
  UserRecordBytes bytes = encode_user(r);
  for (size_t i = 86; i < 86 + kPasswordWidth; ++i) ASSERT_EQ(bytes[i], 0);
}

TEST(Passwords, GeneratedPasswordsUseTheUnambiguousAlphabet) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string p = generate_password();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace tarq
