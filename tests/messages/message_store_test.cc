#include "messages/message_store.h"

#include <gtest/gtest.h>

#include "community/notices.h"
#include "plain_board.h"

namespace tarq {
namespace {

class MessageStore : public message_test::PlainBoard {
 public:
  static PostFields text(const std::string& title, std::vector<std::string> lines, const std::string& to_name = {},
                         int to_user = 0) {
    PostFields f;
    f.title = title;
    f.lines = std::move(lines);
    f.to_name = to_name;
    f.to_user = to_user;
    return f;
  }
  static BaseRecord record(const std::string& store, int position) {
    BaseRecord r;
    EXPECT_EQ(db_read(store, position, r), 0);
    return r;
  }
  std::string notices_of(int n) { return read_file(notice_file_path(n)); }
};

TEST_F(MessageStore, WhoSeesAMessage) {
  struct Case {
    const char* what;
    int base;
    int level;
    uint32_t flags;
    int from_user;
    int to_user;
    const char* to_name;
    int seen;
  };
  // The viewer is Alice, user 1; Bob is 2, Carol 3.
  const Case cases[] = {
      {"public message in a public base", kPublic, 10, 0, 2, 3, "Carol", 1},
      {"deleted, even for the sysop", kPublic, 255, kRecordDeleted, 1, 1, "Alice", 0},
      {"private to another user", kPublic, 10, kRecordPrivate, 2, 3, "Carol", 0},
      {"private to me by number", kPublic, 10, kRecordPrivate, 2, 1, "Whoever", 1},
      {"private from me", kPublic, 10, kRecordPrivate, 1, 3, "Carol", 1},
      {"private to my handle, no number", kPublic, 10, kRecordPrivate, 2, 0, "aLiCe", 1},
      {"to my handle but another number", kPublic, 10, kRecordPrivate, 2, 3, "Alice", 0},
      {"private base, someone else's", kPrivate, 10, 0, 2, 3, "Carol", 0},
      {"private base, to me", kPrivate, 10, 0, 2, 1, "Alice", 1},
      {"email of others", -1, 10, 0, 2, 3, "Carol", 0},
      {"email to me", -1, 10, 0, 2, 1, "Alice", 1},
      {"level 254 is no sysop", kPublic, 254, kRecordPrivate, 2, 3, "Carol", 0},
      {"level 255 sees private mail", -1, 255, kRecordPrivate, 2, 3, "Carol", 1},
      {"anonymous base is public", kAnon, 10, 0, 0, 0, "All", 1},
  };
  UserRecord viewer = user(alice);
  for (const Case& c : cases) {
    viewer.security_level = c.level;
    BaseRecord r;
    r.flags = c.flags;
    r.from_user = c.from_user;
    r.to_user = c.to_user;
    r.to_name = c.to_name;
    EXPECT_EQ(can_see_message(viewer, c.base, r), c.seen) << c.what;
  }
}

TEST_F(MessageStore, RefusalsStoreNothing) {
  struct Case {
    const char* what;
    int base;
    int level;
    std::vector<std::string> lines;
    PostStatus status;
  };
  const Case cases[] = {
      {"no base selected", -1, 10, {"Hi"}, PostStatus::kNoSuchBase},
      {"past the last base", 9, 10, {"Hi"}, PostStatus::kNoSuchBase},
      {"a file base", kFileBase, 10, {"Hi"}, PostStatus::kNoSuchBase},
      {"level below WriteSL", kPublic, 9, {"Hi"}, PostStatus::kNotAllowed},
      {"no text", kPublic, 10, {}, PostStatus::kEmptyText},
  };
  for (const Case& c : cases) {
    UserRecord poster = user(alice);
    poster.security_level = c.level;
    EXPECT_EQ(may_post(poster, c.base), c.status == PostStatus::kEmptyText ? PostStatus::kStored : c.status)
        << c.what;
    PostResult r = store_post(poster, c.base, text("Title", c.lines, "Bob", bob));
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.position, 0) << c.what;
  }
  for (const char* store : {"PUBLIC", "FILES"}) EXPECT_EQ(db_count(store), 0) << store;
  EXPECT_EQ(notices_of(bob), "");
}

TEST_F(MessageStore, FailedStoreSendsNoNotice) {
  conf_.Database = dir_ + "/vanished";
  publish();
  PostResult r = store_post(user(alice), kPublic, text("Lost", {"Text"}, "Bob", bob));
  EXPECT_EQ(r.status, PostStatus::kStoreFailed);
  EXPECT_EQ(r.position, 0);
  EXPECT_EQ(notices_of(bob), "");
}

TEST_F(MessageStore, PosterShownAsTheBaseSays) {
  struct Case {
    const char* what;
    int base;
    const char* store;
    const char* from_name;
    int from_user;  // -1: the poster's number
    bool is_private;
    const char* notice;  // what Bob is told
  };
  const Case cases[] = {
      {"handle", kPublic, "PUBLIC", "Alice", -1, false, "Alice posted a message to you on Public."},
      {"real name, private base", kPrivate, "PRIVATE", "Alice Liddell", -1, true,
       "Alice posted a message to you on Private."},
      {"anonymous, in the notice too", kAnon, "ANON", "Anonymous", 0, false,
       "Anonymous posted a message to you on Whispers."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(notice_file_path(bob));
    PostResult r = store_post(user(alice), c.base, text("Hello", {"One", "Two"}, "Bob", bob));
    ASSERT_EQ(r.status, PostStatus::kStored) << c.what;
    ASSERT_EQ(r.position, 1) << c.what;
    BaseRecord stored = record(c.store, 1);
    EXPECT_EQ(stored.title, "Hello") << c.what;
    EXPECT_EQ(stored.from_name, c.from_name) << c.what;
    EXPECT_EQ(stored.from_user, c.from_user < 0 ? alice : c.from_user) << c.what;
    EXPECT_EQ(stored.to_name, "Bob") << c.what;
    EXPECT_EQ(stored.to_user, bob) << c.what;
    EXPECT_EQ((stored.flags & kRecordPrivate) != 0, c.is_private) << c.what;
    EXPECT_EQ(r.record.from_name, stored.from_name) << c.what;
    EXPECT_EQ(db_body(c.store, stored), "One\r\nTwo\r\n") << c.what;
    std::string notice = notices_of(bob);
    EXPECT_NE(notice.find(c.notice), std::string::npos) << c.what << ": " << notice;
    if (c.base == kAnon) {
      EXPECT_EQ(notice.find("Alice"), std::string::npos) << notice;
    }
  }
}

TEST_F(MessageStore, AddresseeAndFieldWidths) {
  struct Case {
    const char* what;
    std::string to_name;
    int to_user;
    std::string title;
    std::string stored_to;
    int stored_to_user;
    std::string stored_title;
  };
  const Case cases[] = {
      {"no addressee posts to all", "  ", 7, "T", "All", 0, "T"},
      {"a name without a user", "  Nobody  ", 0, "T", "Nobody", 0, "T"},
      {"long fields are cut", std::string(60, 'n'), 0, std::string(100, 't'), std::string(40, 'n'), 0,
       std::string(80, 't')},
  };
  int position = 0;
  for (const Case& c : cases) {
    PostResult r = store_post(user(alice), kPublic, text(c.title, {"x"}, c.to_name, c.to_user));
    ASSERT_EQ(r.position, ++position) << c.what;
    BaseRecord stored = record("PUBLIC", position);
    EXPECT_EQ(stored.to_name, c.stored_to) << c.what;
    EXPECT_EQ(stored.to_user, c.stored_to_user) << c.what;
    EXPECT_EQ(stored.title, c.stored_title) << c.what;
  }
}

TEST_F(MessageStore, NoNoticeToThePosterHimself) {
  ASSERT_EQ(store_post(user(alice), kPublic, text("Note", {"to self"}, "Alice", alice)).status, PostStatus::kStored);
  EXPECT_EQ(notices_of(alice), "");
}

TEST_F(MessageStore, TaglineFillsUpToTheLineLimit) {
  conf_.Bases[kPublic].Tagline = "TAG.TXT";
  publish();
  std::string tag;
  for (int i = 1; i <= 10; ++i) tag += "Tag " + std::to_string(i) + "   \r\n";
  write_file(conf_.Main + "/tag.txt", tag);  // found in Main when Text has none
  struct Case {
    size_t typed;
    int stored;
    const char* last;
  };
  const Case cases[] = {{195, 200, "Tag 5"}, {3, 13, "Tag 10"}, {200, 200, "line"}};
  int position = 0;
  for (const Case& c : cases) {
    PostResult r = store_post(user(alice), kPublic, text("Long", std::vector<std::string>(c.typed, "line")));
    ASSERT_EQ(r.position, ++position);
    std::string body = db_body("PUBLIC", record("PUBLIC", position));
    int lines = 0;
    for (size_t at = 0; (at = body.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, c.stored);
    EXPECT_EQ(body.substr(body.size() - std::string(c.last).size() - 2), std::string(c.last) + "\r\n");
  }
}

TEST_F(MessageStore, CountPostGivesTheConfiguredCredits) {
  for (int per_post : {0, 5, -3}) {
    conf_.CreditsPerPost = per_post;
    publish();
    UserRecord poster = user(alice);
    const int credits = poster.credits;
    EXPECT_EQ(count_post(poster), per_post > 0 ? per_post : 0) << per_post;
    EXPECT_EQ(poster.posts, 1) << per_post;
    EXPECT_EQ(poster.credits, credits + (per_post > 0 ? per_post : 0)) << per_post;
  }
}

}  // namespace
}  // namespace tarq
