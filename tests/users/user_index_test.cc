// The name index behind find_user: it follows this process's writes and
// notices every other writer of USERS.DAT.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "users/user_db.h"
#include "users/user_index.h"
#include "users_fixture.h"

namespace tarq {
namespace {

using UserIndexFollows = users_test::UsersFolder;

TEST_F(UserIndexFollows, OwnRenamesDeletionsAndReuse) {
  ASSERT_EQ(add("Ada", "Ada Lovelace"), 1);
  ASSERT_EQ(add("Bob", "Robert Roe"), 2);
  ASSERT_EQ(add("Cy", "Cyrus Hall"), 3);
  EXPECT_EQ(find_user("robert roe"), 2);  // builds the index

  UserRecord bob;
  ASSERT_EQ(load_user(2, bob), 0);
  bob.handle = "Bobby";
  bob.real_name = "Bob Roe";
  ASSERT_EQ(save_user(bob), 0);
  EXPECT_EQ(find_user("bob"), 0);
  EXPECT_EQ(find_user("Robert Roe"), 0);
  EXPECT_EQ(find_user("BOBBY"), 2);
  EXPECT_EQ(find_user("bob roe"), 2);
  EXPECT_FALSE(handle_available("bobby"));
  EXPECT_TRUE(handle_available("Bob"));

  UserRecord ada;
  ASSERT_EQ(load_user(1, ada), 0);
  ada.handle.clear();  // deleted
  ASSERT_EQ(save_user(ada), 0);
  EXPECT_EQ(find_user("Ada"), 0);
  EXPECT_EQ(find_user("Ada Lovelace"), 0);
  EXPECT_EQ(add("Dee"), 1);  // the free slot first
  EXPECT_EQ(add("Eve"), 4);
  EXPECT_EQ(find_user("dee"), 1);
  EXPECT_EQ(find_user("eve"), 4);
}

// A handle matches before any real name, and the first in file order wins.
TEST_F(UserIndexFollows, HandleBeforeRealNameInFileOrder) {
  ASSERT_EQ(add("Kim", "Lee"), 1);
  ASSERT_EQ(add("Lee", "Kim"), 2);
  ASSERT_EQ(add("Max", "Kim"), 3);
  EXPECT_EQ(find_user("lee"), 2);
  EXPECT_EQ(find_user("kim"), 1);
  UserRecord kim;
  ASSERT_EQ(load_user(1, kim), 0);
  kim.handle = "Kimberly";
  ASSERT_EQ(save_user(kim), 0);
  EXPECT_EQ(find_user("kim"), 2);  // now by real name, the first of two
}

// Another program writes the file: a new user appended, and a handle changed
// in place (same size) by a plain write that did not go through user_db.
TEST_F(UserIndexFollows, WritesFromOutsideAreSeen) {
  ASSERT_EQ(add("Ada"), 1);
  ASSERT_EQ(find_user("Zed0"), 0);  // index built without Zed

  std::string cmd = std::string(TARQ_BUILD_DIR) + "/users_write_helper append " + dir + " 2 Zed";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[64];
  while (fgets(out, sizeof out, p)) {
  }
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(find_user("zed0"), 2);
  EXPECT_EQ(find_user("zed1"), 3);

  std::string raw = read_raw();
  raw.replace(4, 3, "Ivy");  // Ada's handle, same length
  write_raw(raw);
  EXPECT_EQ(find_user("ada"), 0);
  EXPECT_EQ(find_user("ivy"), 1);
}

TEST(UserNameHash, FoldsCaseAndNeverZero) {
  EXPECT_EQ(user_name_hash("Mira Lune"), user_name_hash("MIRA lune"));
  EXPECT_NE(user_name_hash("Mira"), user_name_hash("Mira "));
  EXPECT_EQ(user_name_hash(""), 0u);
  EXPECT_NE(user_name_hash("x"), 0u);
}

}  // namespace
}  // namespace tarq
