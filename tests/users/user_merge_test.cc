// Saves carry only what the holder changed onto the record as the file holds
// it now.
#include "users/user_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "users/passwords.h"
#include "users/user_db.h"
#include "users_fixture.h"

namespace tarq {
namespace {

UserRecord sample() {
  UserRecord r;
  r.number = 4;
  r.handle = "Nell";
  r.city = "Leeds";
  r.security_level = 20;
  r.flags = 0x21;
  r.access_flags = 0x3;
  r.posts = 10;
  r.credits = 100;
  r.calls = 7;
  r.page_length = 24;
  r.first_call_date = "20240101";
  r.password_hash = "$y$old";
  return r;
}

struct MergeCase {
  const char* name;
  std::function<void(UserRecord&)> mine;    // what the holder changed
  std::function<void(UserRecord&)> other;   // what another writer changed meanwhile
  std::function<void(const UserRecord&)> check;
};

TEST(UserMerge, CarriesOnlyTheHoldersChanges) {
  const MergeCase cases[] = {
      {"counters add up", [](UserRecord& r) { r.posts += 2; r.credits -= 30; r.calls += 1; },
       [](UserRecord& r) { r.posts += 5; r.credits += 50; },
       [](const UserRecord& r) {
         EXPECT_EQ(r.posts, 17);
         EXPECT_EQ(r.credits, 120);
         EXPECT_EQ(r.calls, 8);
       }},
      {"the sysop's level and password stay", [](UserRecord& r) { r.posts += 1; },
       [](UserRecord& r) {
         r.security_level = 200;
         r.password_hash = "$y$new";
         r.must_change_password = false;
       },
       [](const UserRecord& r) {
         EXPECT_EQ(r.security_level, 200);
         EXPECT_EQ(r.password_hash, "$y$new");
         EXPECT_EQ(r.posts, 11);
       }},
      {"a password the holder set wins as one unit", [](UserRecord& r) { r.password_hash = "$y$mine"; },
       [](UserRecord& r) { r.must_change_password = true; },
       [](const UserRecord& r) {
         EXPECT_EQ(r.password_hash, "$y$mine");
         EXPECT_FALSE(r.must_change_password);
       }},
      {"flag bits merge one by one", [](UserRecord& r) { r.flags |= 0x2000; r.access_flags &= ~0x1; },
       [](UserRecord& r) { r.flags &= ~0x1; r.access_flags |= 0x10; },
       [](const UserRecord& r) {
         EXPECT_EQ(r.flags, 0x2020);
         EXPECT_EQ(r.access_flags, 0x12);
       }},
      {"settings the holder changed win, others stay",
       [](UserRecord& r) { r.page_length = 40; r.extra[2] = "mine"; },
       [](UserRecord& r) { r.city = "York"; r.page_length = 30; r.colors[1] = 9; },
       [](const UserRecord& r) {
         EXPECT_EQ(r.page_length, 40);
         EXPECT_EQ(r.extra[2], "mine");
         EXPECT_EQ(r.city, "York");
         EXPECT_EQ(r.colors[1], 9);
       }},
      {"counters never wrap", [](UserRecord& r) { r.credits = INT32_MAX; },
       [](UserRecord& r) { r.credits = 1000; },
       [](const UserRecord& r) { EXPECT_EQ(r.credits, INT32_MAX); }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UserRecord base = sample();
    UserRecord mine = base, onto = base;
    c.mine(mine);
    c.other(onto);
    merge_user_changes(base, mine, onto);
    c.check(onto);
  }
}

using SaveUserChanges = users_test::UsersFolder;

TEST_F(SaveUserChanges, OntoTheFileAndNeverOntoAnotherAccount) {
  ASSERT_EQ(add("Nell"), 1);
  UserRecord base;
  ASSERT_EQ(load_user(1, base), 0);
  UserRecord mine = base;
  mine.posts += 1;

  UserRecord sysop_edit = base;
  sysop_edit.security_level = 90;
  ASSERT_EQ(save_user(sysop_edit), 0);
  ASSERT_EQ(save_user_changes(base, mine), 0);
  UserRecord now;
  ASSERT_EQ(load_user(1, now), 0);
  EXPECT_EQ(now.security_level, 90);
  EXPECT_EQ(now.posts, 1);
  EXPECT_EQ(mine, now);
  EXPECT_EQ(base, now);

  // Deleted, then a new account in the slot: the old holder writes nothing.
  mine.posts += 1;
  UserRecord gone = now;
  gone = UserRecord{};
  gone.number = 1;
  ASSERT_EQ(save_user(gone), 0);
  EXPECT_NE(save_user_changes(base, mine), 0);
  UserRecord fresh;
  new_user_defaults(fresh);
  fresh.handle = "Newcomer";
  fresh.first_call_date = "20990101";
  ASSERT_EQ(append_user(fresh), 1);
  EXPECT_NE(save_user_changes(base, mine), 0);
  ASSERT_EQ(load_user(1, now), 0);
  EXPECT_EQ(now.handle, "Newcomer");
  EXPECT_EQ(now.posts, 0);
}

}  // namespace
}  // namespace tarq
