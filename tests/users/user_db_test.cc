#include "users/user_db.h"
#include "core/platform/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/util/dates.h"
#include "users/passwords.h"
#include "users_fixture.h"

namespace tarq {
namespace {

using UserDb = users_test::UsersFolder;
namespace fs = std::filesystem;

TEST_F(UserDb, MissingFileHasNoUsers) {
  EXPECT_EQ(user_count(), 0);
  UserRecord r;
  EXPECT_EQ(load_user(1, r), -1);
  EXPECT_EQ(find_user("anyone"), 0);
  EXPECT_EQ(find_user("1"), 0);
  EXPECT_TRUE(handle_available("Anyone"));
  EXPECT_FALSE(fs::exists(users_path()));  // reads never create it
}

TEST_F(UserDb, SaveAndLoadKeepEveryField) {
  UserRecord r;
  new_user_defaults(r);
  r.number = 1;
  r.handle = "Ada";
  r.city = "London";
  r.extra[3] = "analytical";
  r.last_new_scan = 3000000000LL;
  ASSERT_TRUE(set_password(r, "engine"));
  ASSERT_EQ(save_user(r), 0);

  UserRecord back;
  ASSERT_EQ(load_user(1, back), 0);
  EXPECT_EQ(back, r);
  EXPECT_TRUE(check_password(back, "ENGINE"));
  EXPECT_EQ(fs::status(users_path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UserDb, LoadSetsNumberFromPosition) {
  ASSERT_EQ(add("One"), 1);
  ASSERT_EQ(add("Two"), 2);
  std::string raw = read_raw();
  raw[1244] = 99;  // record 2 claims to be user 99
  write_raw(raw);
  UserRecord r;
  ASSERT_EQ(load_user(2, r), 0);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.handle, "Two");
}

TEST_F(UserDb, RefusedNumbers) {
  ASSERT_EQ(add("One"), 1);
  UserRecord r;
  new_user_defaults(r);
  r.handle = "X";
  for (int n : {0, -1, 3, 100}) {
    r.number = n;
    EXPECT_EQ(save_user(r), -1) << n;  // 3 and beyond would leave holes
    EXPECT_EQ(load_user(n, r), -1) << n;
    r.number = n;
  }
  EXPECT_EQ(user_count(), 1);
  EXPECT_EQ(fs::file_size(users_path()), 1244u);
  r.number = 2;
  EXPECT_EQ(save_user(r), 0);
  EXPECT_EQ(user_count(), 2);
}

TEST_F(UserDb, NewUserDefaults) {
  UserRecord r;
  r.handle = "stale";
  r.calls = 9;
  new_user_defaults(r);
  EXPECT_EQ(r.handle, "");
  EXPECT_EQ(r.calls, 0);
  EXPECT_EQ(r.security_level, 10);
  EXPECT_EQ(r.daily_minutes, 60);
  EXPECT_EQ(r.credits, 25);
  EXPECT_EQ(r.page_length, 24);
  EXPECT_EQ(r.video_mode, 1);
  EXPECT_EQ(r.flags, 32);
  EXPECT_EQ(r.colors, (std::array<uint8_t, 7>{1, 2, 0, 7, 4, 12, 4}));
  EXPECT_EQ(r.new_scan_days, 7);
  EXPECT_EQ(r.auto_posts, 1);
  EXPECT_EQ(r.first_call_date, today_yyyymmdd());
}

// Users 1-5 of a small board; user 4 is deleted and kept its real name.
class UserLookup : public UserDb {
 protected:
  void SetUp() override {
    UserDb::SetUp();
    ASSERT_EQ(add("Alice", "Alice Smith"), 1);
    ASSERT_EQ(add("Bob", "Carol"), 2);  // real name equal to user 3's handle
    ASSERT_EQ(add("Carol", "Dave"), 3);
    ASSERT_EQ(add("Ghost", "Gone Person"), 4);
    ASSERT_EQ(add("Eve", "7"), 5);
    UserRecord r;
    ASSERT_EQ(load_user(4, r), 0);
    r.handle.clear();
    ASSERT_EQ(save_user(r), 0);
  }
};

TEST_F(UserLookup, FindUser) {
  struct Case {
    std::string text;
    int expect;
  } cases[] = {
      {"alice", 1},
      {"  BOB \t", 2},
      {"Carol", 3},  // user 3's handle beats user 2's real name
      {"dave", 3},
      {"alice smith", 1},
      {"Ghost", 0},  // deleted
      {"Gone Person", 0},
      {"3", 3},
      {"03", 3},
      {"4", 0},  // deleted slot
      {"6", 0},
      {"0", 0},
      {"7", 0},  // a number, even though user 5's real name is "7"
      {"99999999999999999999999", 0},
      {"", 0},
      {"   ", 0},
      {"#3", 0},
      {"Alic", 0},
      {"Alice" + std::string(70, ' '), 1},
      {std::string(62, ' ') + "Alice", 1},  // trimmed before the cut to 63
  };
  for (const auto& c : cases) EXPECT_EQ(find_user(c.text), c.expect) << "'" << c.text << "'";
}

TEST_F(UserLookup, HandleAvailable) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"Zed", true},          {"alice", false},        {" ALICE ", false},
      {"dave", false},  // another user's real name
      {"Alice Smith", false}, {"Ghost", true},         {"Gone Person", true},
      {"", false},            {"  ", false},           {"Pipe|Name", false},
      {"123", false},         {"Bob2", true},
      // Stored cut to 40 characters, which leaves "Carol" and blanks.
      {"Carol" + std::string(36, ' ') + "x", false},
      {std::string(40, 'L'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(handle_available(c.name), c.ok) << "'" << c.name << "'";
}

TEST_F(UserLookup, LongNameCollidesWithWhatWouldBeStored) {
  ASSERT_EQ(add(std::string(40, 'L')), 4);  // takes the free slot
  EXPECT_FALSE(handle_available(std::string(45, 'L')));
}

TEST_F(UserLookup, AppendReusesTheFirstFreeSlot) {
  UserRecord r;
  new_user_defaults(r);
  r.handle = "Newcomer";
  EXPECT_EQ(append_user(r), 4);
  EXPECT_EQ(r.number, 4);
  EXPECT_EQ(find_user("newcomer"), 4);
  EXPECT_EQ(add("Later"), 6);

  ASSERT_EQ(load_user(2, r), 0);
  r.handle.clear();
  ASSERT_EQ(save_user(r), 0);
  EXPECT_EQ(add("Third"), 2);
  EXPECT_EQ(user_count(), 6);
}

TEST_F(UserLookup, AppendIfAvailable) {
  UserRecord r;
  new_user_defaults(r);
  r.handle = "DAVE";
  EXPECT_EQ(append_user_if_available(r), 0);
  r.handle = "Dana";
  EXPECT_EQ(append_user_if_available(r), 4);
  EXPECT_EQ(append_user_if_available(r), 0);  // now taken by itself
  r.handle = "";
  EXPECT_EQ(append_user_if_available(r), 0);
  EXPECT_EQ(append_user(r), -1);  // an empty handle would be a free slot
  EXPECT_EQ(user_count(), 5);
}

// Damaged files: only whole records are users, and an append first cuts a
// trailing fragment back so it never becomes part of a user.
TEST_F(UserDb, DamagedFiles) {
  UserRecord alice;
  new_user_defaults(alice);
  alice.handle = "Alice";
  alice.number = 1;
  UserRecordBytes rec = encode_user(alice);
  std::string one(rec.begin(), rec.end());

  struct Case {
    const char* name;
    std::string content;
    int count;
    int appended;  // number the next append gets
  } cases[] = {
      {"empty", "", 0, 1},
      {"fragment", std::string(100, 'Z'), 0, 1},
      {"one and a fragment", one + std::string(500, '\xEE'), 1, 2},
      {"all bits set", std::string(3 * 1244, '\xFF'), 3, 4},
      {"all zero", std::string(2 * 1244, '\0'), 2, 1},
      {"one byte short of two", one + one.substr(0, 1243), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_raw(c.content);
    EXPECT_EQ(user_count(), c.count);
    UserRecord r;
    EXPECT_EQ(load_user(c.count + 1, r), -1);
    EXPECT_EQ(find_user("Nobody"), 0);
    EXPECT_EQ(find_user(std::to_string(c.count + 1)), 0);
    EXPECT_EQ(add("Newbie"), c.appended);
    EXPECT_EQ(read_raw().size() % 1244, 0u);
    ASSERT_EQ(load_user(c.appended, r), 0);
    EXPECT_EQ(r.handle, "Newbie");
    EXPECT_EQ(r.password, "");
    EXPECT_EQ(find_user("newbie"), c.appended);
  }
}

TEST_F(UserDb, SavingAtTheEndCutsAFragmentBack) {
  ASSERT_EQ(add("Alice"), 1);
  std::string raw = read_raw() + std::string(700, '\xAB');
  write_raw(raw);
  UserRecord r;
  new_user_defaults(r);
  r.number = 2;
  r.handle = "Bob";
  ASSERT_EQ(save_user(r), 0);
  EXPECT_EQ(fs::file_size(users_path()), 2u * 1244);
  UserRecord back;
  ASSERT_EQ(load_user(2, back), 0);
  EXPECT_EQ(back, r);
}

TEST_F(UserDb, LargeSparseFileIsScannedWithoutHarm) {
  ASSERT_EQ(add("Alice"), 1);
  fs::resize_file(users_path(), 20000ull * 1244 + 17);
  EXPECT_EQ(user_count(), 20000);
  EXPECT_EQ(find_user("alice"), 1);
  EXPECT_EQ(find_user("19999"), 0);
  EXPECT_EQ(add("Bob"), 2);  // first free slot
}

TEST_F(UserDb, UnreadableFileFailsClearly) {
  fs::create_directory(users_path());
  EXPECT_EQ(user_count(), -1);
  UserRecord r;
  new_user_defaults(r);
  r.handle = "X";
  r.number = 1;
  EXPECT_EQ(save_user(r), -1);
  EXPECT_EQ(load_user(1, r), -1);
  EXPECT_EQ(append_user(r), -1);
  EXPECT_EQ(find_user("X"), 0);
  EXPECT_FALSE(handle_available("X"));  // cannot tell: refuse
}

TEST_F(UserDb, ExistingFileIsFoundIgnoringCase) {
  ASSERT_EQ(add("Alice"), 1);
  fs::rename(users_path(), dir + "/users.dat");
  EXPECT_EQ(user_count(), 1);
  EXPECT_EQ(find_user("ALICE"), 1);
  EXPECT_EQ(add("Bob"), 2);
  EXPECT_FALSE(fs::exists(users_path()));
}

}  // namespace
}  // namespace tarq
