#include "console/user_editor.h"

#include <gtest/gtest.h>

#include "core/platform/clock.h"
#include "editor_fixture.h"
#include "session/session_driver.h"
#include "users/passwords.h"
#include "users/user_sessions.h"
#include "users/user_updates.h"

namespace tarq::console_test {
namespace {

constexpr const char* kPrompt = "Exit: ";

class UserEditorSession : public EditorSession {
 public:
  void SetUp() override {
    EditorSession::SetUp();
    conf_.QuickValidate[3] = {70, 90};
    publish();
    ASSERT_EQ(add_user("SysOp", "Grace Hopper"), 1);
    ASSERT_EQ(add_user("Alice", "Alice Liddell"), 2);
    ASSERT_EQ(add_user("Bob", "Robert Paulson"), 3);
  }
  void open(int start) {
    run([start](Context& c) { user_editor(c, start); });
  }
  // Leaves the editor (its prompt has been seen already).
  void quit() {
    type("Q");
    ASSERT_TRUE(wait_returned());
  }
};

struct NavCase {
  const char* name;
  int start;
  std::string keys;  // each key waits for the prompt
  int shown;
};

class UserEditorNavigation : public UserEditorSession, public ::testing::WithParamInterface<NavCase> {};

TEST_P(UserEditorNavigation, ShowsTheRightUser) {
  open(GetParam().start);
  for (char k : GetParam().keys) answer(kPrompt, std::string(1, k));
  ASSERT_TRUE(expect(kPrompt));
  size_t title = seen_.rfind("User Editor - #");
  ASSERT_NE(title, std::string::npos);
  EXPECT_EQ(atoi(seen_.c_str() + title + 15), GetParam().shown);
  quit();
}

INSTANTIATE_TEST_SUITE_P(Users, UserEditorNavigation,
                         ::testing::Values(NavCase{"StartZeroOpensFirst", 0, "", 1},
                                           NavCase{"StartBeyondLastOpensFirst", 9, "", 1},
                                           NavCase{"StartInRange", 2, "", 2},
                                           NavCase{"EnterAfterLastWraps", 3, "\r", 1},
                                           NavCase{"PlusMovesOn", 1, "+", 2},
                                           NavCase{"MinusBeforeFirstWraps", 1, "-", 3},
                                           NavCase{"OtherKeysRedisplay", 2, "zZ#", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
  const char* name;
  std::string keys;
  std::function<bool(const UserRecord&)> check;
};

class UserEditorEdit : public UserEditorSession, public ::testing::WithParamInterface<EditCase> {};

TEST_P(UserEditorEdit, WritesTheRecordAtOnce) {
  open(3);
  answer(kPrompt, GetParam().keys);
  ASSERT_TRUE(expect(kPrompt));
  EXPECT_TRUE(GetParam().check(user(3))) << seen_.substr(seen_.size() > 3000 ? seen_.size() - 3000 : 0);
  quit();
}

const std::string kCtrlU(1, '\x15');

INSTANTIATE_TEST_SUITE_P(
    Fields, UserEditorEdit,
    ::testing::Values(
        EditCase{"LevelAbove255Stored255", "g300\r", [](const UserRecord& u) { return u.security_level == 255; }},
        EditCase{"LevelEmptyKeeps", "g\r", [](const UserRecord& u) { return u.security_level == 10; }},
        EditCase{"FlagsGivenTwiceFlipTwice", "haab\r",
                 [](const UserRecord& u) { return u.access_flags == (1 << 1); }},
        EditCase{"SecondFlagSet", "iz\r",
                 [](const UserRecord& u) { return (u.flags & (1 << 25)) && u.access_flags == 0; }},
        EditCase{"LowerQEditsUploads", "q5\r7\r",
                 [](const UserRecord& u) { return u.files_uploaded == 5 && u.kb_uploaded == 7; }},
        EditCase{"StateUpperCase", "e" + kCtrlU + "ny\r", [](const UserRecord& u) { return u.state == "NY"; }},
        EditCase{"RealNameReplaced", "b" + kCtrlU + "Bob Parr\r",
                 [](const UserRecord& u) { return u.real_name == "Bob Parr"; }},
        EditCase{"TakenHandleRefused", "a" + kCtrlU + "alice\r ",
                 [](const UserRecord& u) { return u.handle == "Bob"; }},
        EditCase{"EmptyHandleRefused", "a" + kCtrlU + "\r ", [](const UserRecord& u) { return u.handle == "Bob"; }},
        EditCase{"HandleCaseChange", "a" + kCtrlU + "BOB\r", [](const UserRecord& u) { return u.handle == "BOB"; }},
        EditCase{"ExpirationDate", "t" + kCtrlU + "20301231\r",
                 [](const UserRecord& u) { return u.expiration == "20301231"; }},
        EditCase{"ExpirationNotADateRefused", "t" + kCtrlU + "2030\r ",
                 [](const UserRecord& u) { return u.expiration.empty(); }},
        EditCase{"ExtraField", "4hello\r", [](const UserRecord& u) { return u.extra[3] == "hello"; }},
        EditCase{"RatioExemptFlips", "p", [](const UserRecord& u) { return u.ratio_exempt == 1; }},
        EditCase{"QuickValidatePreset", "V3",
                 [](const UserRecord& u) { return u.security_level == 70 && u.daily_minutes == 90; }},
        EditCase{"QuickValidateEnterKeeps", "V\r",
                 [](const UserRecord& u) { return u.security_level == 10 && u.daily_minutes == 60; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct SearchCase {
  const char* name;
  std::string text;
  std::string answers;  // to the "Handle (#n)?" questions, in order
  int shown;
};

class UserEditorSearch : public UserEditorSession, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(UserEditorSearch, FindsByNumberNameOrPart) {
  open(1);
  answer(kPrompt, "/");
  answer("handle or real name: ", GetParam().text + "\r");
  for (char a : GetParam().answers) answer(")? ", std::string(1, a));
  ASSERT_TRUE(expect(kPrompt));
  size_t title = seen_.rfind("User Editor - #");
  EXPECT_EQ(atoi(seen_.c_str() + title + 15), GetParam().shown);
  quit();
}

INSTANTIATE_TEST_SUITE_P(Users, UserEditorSearch,
                         ::testing::Values(SearchCase{"ByNumber", "3", "", 3},
                                           SearchCase{"ByHandleAnyCase", "alice", "", 2},
                                           SearchCase{"ByRealName", "Robert Paulson", "", 3},
                                           SearchCase{"PartOfRealNameConfirmed", "lidd", "\r", 2},
                                           SearchCase{"SecondCandidate", "o", "ny", 3},
                                           SearchCase{"NoneChosenStays", "o", "nn", 1},
                                           SearchCase{"NothingMatches", "zebra", "", 1},
                                           SearchCase{"EmptyStays", "", "", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserEditorSession, PasswordIsHashedAndNeverShown) {
  open(2);
  answer(kPrompt, "jtopsecret\r");
  ASSERT_TRUE(expect(kPrompt));
  UserRecord u = user(2);
  EXPECT_TRUE(check_password(u, "TOPSECRET"));
  EXPECT_TRUE(u.password.empty());
  quit();
  EXPECT_EQ(seen_.find("topsecret"), std::string::npos);
  EXPECT_EQ(seen_.find("TOPSECRET"), std::string::npos);
  EXPECT_NE(seen_.find("(set)"), std::string::npos);
  EXPECT_EQ(password_state(UserRecord{}), "(none)");
}

TEST_F(UserEditorSession, DeleteClearsTheSlotAndLogsIt) {
  open(3);
  answer(kPrompt, "!");
  answer("Delete Bob", "y");
  ASSERT_TRUE(expect("(deleted)"));
  quit();
  UserRecord u = user(3);
  EXPECT_EQ(u.number, 3);
  EXPECT_TRUE(u.handle.empty());
  EXPECT_EQ(u, [] { UserRecord r; r.number = 3; return r; }());
  EXPECT_NE(log_text().find("User #3 Bob deleted"), std::string::npos);
  EXPECT_EQ(user_count(), 3);
}

struct RefusalCase {
  const char* name;
  int start;
  int own_number;
};

class UserEditorRefusesDelete : public UserEditorSession, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UserEditorRefusesDelete, KeepsTheAccount) {
  ctx().user.number = GetParam().own_number;
  open(GetParam().start);
  answer(kPrompt, "!");
  ASSERT_TRUE(expect("cannot be deleted") || seen_.find("your own account") != std::string::npos);
  type(" ");
  quit();
  EXPECT_FALSE(user(GetParam().start).handle.empty());
}

INSTANTIATE_TEST_SUITE_P(Accounts, UserEditorRefusesDelete,
                         ::testing::Values(RefusalCase{"UserOne", 1, 0}, RefusalCase{"OwnAccount", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserEditorHelpers, FlagLettersAndToggles) {
  EXPECT_EQ(flag_letters(0), std::string(26, '-'));
  EXPECT_EQ(flag_letters((1 << 0) | (1 << 25)), "A------------------------Z");
  struct Case {
    int32_t before;
    const char* letters;
    int32_t after;
  } cases[] = {{0, "aab", 2}, {3, "AB", 0}, {0, "1!? z", 1 << 25}, {0, "", 0}};
  for (const Case& c : cases) EXPECT_EQ(toggle_flags(c.before, c.letters), c.after) << c.letters;
}

// Another channel has Bob logged on; the editor's changes reach that session
// at its next key wait, so its logoff save keeps them.
class UserEditorOnlineUser : public UserEditorSession {
 public:
  void SetUp() override {
    UserEditorSession::SetUp();
    other = &channel_context_create(kOtherChannel);
    context_init(*other, kOtherChannel);
    other->in_use = 1;
    ASSERT_TRUE(claim_user_session(*other, user(3)));
    other->user.calls = 99;  // the session's own counters
  }
  void TearDown() override {
    other->logged_on = 0;
    other->in_use = 0;
    run_session_tasks(*other);  // nothing left over for the next test
    UserEditorSession::TearDown();
  }
  static constexpr int kOtherChannel = 40;
  Context* other = nullptr;
};

TEST_F(UserEditorOnlineUser, EditReachesTheSession) {
  open(3);
  answer(kPrompt, "g200\r");
  ASSERT_TRUE(expect(kPrompt));
  ASSERT_EQ(run_session_tasks(*other), 1);
  EXPECT_EQ(other->user.security_level, 200);
  EXPECT_EQ(other->user.calls, 99);
  EXPECT_EQ(run_session_tasks(*other), 0);  // taken once
  quit();
}

// The session's logoff accounting takes a waiting edit before it saves, so
// the save keeps the sysop's level and the session's own counters.
TEST_F(UserEditorOnlineUser, LogoffSaveKeepsTheEdit) {
  open(3);
  answer(kPrompt, "g200\r");
  ASSERT_TRUE(expect(kPrompt));
  other->times.logon_ms = monotonic_ms();
  ASSERT_GE(charge_logoff(*other), 0);
  EXPECT_EQ(user(3).security_level, 200);
  EXPECT_EQ(user(3).calls, 99);
  quit();
}

TEST_F(UserEditorOnlineUser, DeleteEndsTheSessionWithoutRecreatingTheAccount) {
  open(3);
  answer(kPrompt, "!");
  answer("Delete Bob", "y");
  ASSERT_TRUE(expect(kPrompt));
  EXPECT_EQ(other->forced_logoff.load(), kLogoffBySysop);
  ASSERT_EQ(run_session_tasks(*other), 1);
  EXPECT_EQ(other->user.number, 0);
  EXPECT_NE(save_session_user(*other), 0);  // the logoff save writes nothing
  EXPECT_TRUE(user(3).handle.empty());
  quit();
}

TEST_F(UserEditorOnlineUser, UpdateForAnotherAccountIsDropped) {
  UserRecord alice = user(2);
  alice.number = 3;  // posted for Bob's number...
  offer_user_update(ctx(), alice, false);
  other->user.number = 2;  // ...but the channel has changed hands
  run_session_tasks(*other);
  EXPECT_EQ(other->user.number, 2);
  EXPECT_EQ(other->user.handle, "Bob");
}

}  // namespace
}  // namespace tarq::console_test
