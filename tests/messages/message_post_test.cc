#include <gtest/gtest.h>

#include "community/notices.h"
#include "message_fixture.h"
#include "messages/message_view.h"
#include "users/user_db.h"

namespace tarq {
namespace {

using message_test::kAnonymous;
using message_test::kGeneral;
using message_test::kSecret;

class Posting : public message_test::MessageBoard {
 public:
  // Runs the post command with `keys` typed ahead; returns post_to_base's result.
  int post(const std::string& keys, std::string_view to_name = {}, int to_user = 0) {
    int result = -2;
    returned_ = false;
    start([&](Context& c) { result = post_to_base(c, to_name, to_user, {}, 0); });
    type(keys);
    EXPECT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
    return result;
  }
  UserRecord stored(int n) {
    UserRecord r;
    EXPECT_EQ(load_user(n, r), 0);
    return r;
  }
  std::string notices_of(int n) { return menu_test::read_file(notice_file_path(n)); }
};

TEST_F(Posting, AddresseeAnswers) {
  struct Case {
    std::string typed;
    std::string to_name;
    int to_user;
  };
  const Case cases[] = {
      {"", "All", 0},
      {"all", "All", 0},
      {"ALL", "All", 0},
      {"  bob  ", "Bob", 2},
      {"nobody here", "Nobody Here", 0},
  };
  int position = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(post("Title\r" + c.typed + "\rText\r/S\r"), ++position) << c.typed;
    BaseRecord r = record("GENERAL", position);
    EXPECT_EQ(r.to_name, c.to_name) << c.typed;
    EXPECT_EQ(r.to_user, c.to_user) << c.typed;
  }
}

TEST_F(Posting, StoresCreditsNotifiesAndLogs) {
  conf_.CreditsPerPost = 5;
  publish();
  const int credits = ctx().user.credits;
  ASSERT_EQ(post("Lunch\rbob\rLine one\rLine two\r/S\r"), 1);
  BaseRecord r = record("GENERAL", 1);
  EXPECT_EQ(r.title, "Lunch");
  EXPECT_EQ(r.from_name, "Alice");
  EXPECT_EQ(r.from_user, alice);
  EXPECT_EQ(r.flags & kRecordPrivate, 0u);
  EXPECT_EQ(db_body("GENERAL", r), "Line one\r\nLine two\r\n");
  EXPECT_NE(seen_.find("Posted On"), std::string::npos);
  EXPECT_NE(seen_.find("You just received 5 credits"), std::string::npos);

  UserRecord me = stored(alice);
  EXPECT_EQ(me.credits, credits + 5);
  EXPECT_EQ(me.posts, 1);
  EXPECT_NE(notices_of(bob).find("Alice posted a message to you on General."), std::string::npos);
  EXPECT_NE(log_text().find("Alice posted #1 on General"), std::string::npos) << log_text();
}

TEST_F(Posting, AnonymousPostKeepsThePosterOutOfTheNotice) {
  ctx().place.current_base = kAnonymous;
  ASSERT_EQ(post("Guess who\rbob\rBoo\r/S\r"), 1);
  BaseRecord r = record("ANON", 1);
  EXPECT_EQ(r.from_name, "Anonymous");
  EXPECT_EQ(r.from_user, 0);
  std::string notice = notices_of(bob);
  EXPECT_NE(notice.find("Anonymous posted a message to you"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("Alice"), std::string::npos) << notice;
  EXPECT_NE(log_text().find("Alice posted #1 on Whispers"), std::string::npos) << "the log names the poster";
}

TEST_F(Posting, RealNameAndPrivateBases) {
  conf_.Bases[kSecret].NameUsed = 1;
  publish();
  ctx().place.current_base = kSecret;
  ASSERT_EQ(post("Psst\rcarol\rHi\r/S\r"), 1);
  BaseRecord r = record("SECRET", 1);
  EXPECT_EQ(r.from_name, "Alice Liddell");
  EXPECT_EQ(r.from_user, alice);
  EXPECT_NE(r.flags & kRecordPrivate, 0u);
}

TEST_F(Posting, PrivateBaseAsksForAUser) {
  ctx().place.current_base = kSecret;
  // "All" and names that are no user are refused until a user is named.
  size_t from = seen_.size();
  ASSERT_EQ(post("Psst\rAll\rnobody here\rcarol\rHi\r/S\r"), 1);
  const std::string shown = since(from);
  EXPECT_EQ(shown.find("To: [All]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("This base is private: address the message to one user."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Unknown user."), std::string::npos) << shown;
  BaseRecord r = record("SECRET", 1);
  EXPECT_EQ(r.to_name, "Carol");
  EXPECT_EQ(r.to_user, carol);
  // An empty answer ends the post: nothing is stored.
  EXPECT_EQ(post("Psst\r\r"), 0);
  EXPECT_EQ(db_count("SECRET"), 1);
}

TEST_F(Posting, StopsWithoutStoring) {
  struct Case {
    const char* what;
    int base;
    int write_level;
    std::string keys;
    std::string message;
  };
  const Case cases[] = {
      {"no base", -1, 10, "", "Select a message base first."},
      {"a file base", 4, 10, "", "Select a message base first."},
      {"level too low", kGeneral, 50, "", "You're not allowed to post here."},
      {"no title", kGeneral, 10, "\r", "Post On"},
      {"editor aborted", kGeneral, 10, "T\r\rSome text\r/A\rY", "Aborted."},
      {"empty text", kGeneral, 10, "T\r\r/S\r", "Aborted."},
  };
  conf_.Topics.push_back(TopicGroup{'F', 'F', "Files"});
  add_base("FILES", "Files", 'F');
  for (const Case& c : cases) {
    conf_.Bases[kGeneral].WriteSL = c.write_level;
    publish();
    ctx().place.current_base = c.base;
    size_t from = seen_.size();
    EXPECT_EQ(post(c.keys), 0) << c.what;
    EXPECT_NE(since(from).find(c.message), std::string::npos) << c.what << ": " << since(from);
    EXPECT_EQ(db_count("GENERAL"), 0) << c.what;
  }
  EXPECT_EQ(stored(alice).posts, 0);
}

TEST_F(Posting, StoreFailureIsReportedWithoutCredits) {
  conf_.CreditsPerPost = 5;
  conf_.Database = dir_ + "/vanished";
  publish();
  const int credits = stored(alice).credits;
  EXPECT_EQ(post("Lost\rbob\rText\r/S\r"), -1);
  EXPECT_NE(seen_.find("could not be saved"), std::string::npos) << seen_;
  EXPECT_EQ(seen_.find("Posted On"), std::string::npos);
  EXPECT_EQ(seen_.find("credits."), std::string::npos);
  UserRecord me = stored(alice);
  EXPECT_EQ(me.credits, credits);
  EXPECT_EQ(me.posts, 0);
  EXPECT_EQ(notices_of(bob), "");
  EXPECT_EQ(log_text().find("posted #"), std::string::npos) << log_text();
}

TEST_F(Posting, TaglineFillsUpToTheLineLimit) {
  conf_.Bases[kGeneral].Tagline = "TAG.TXT";
  publish();
  std::string tag;
  for (int i = 1; i <= 10; ++i) tag += "Tag " + std::to_string(i) + "   \r\n";
  menu_test::write_file(conf_.Text + "/tag.txt", tag);
  struct Case {
    int typed;
    int stored;
    const char* last;
  };
  const Case cases[] = {{195, 200, "Tag 5"}, {3, 13, "Tag 10"}};
  int position = 0;
  for (const Case& c : cases) {
    std::string keys = "Long\r\r";
    for (int i = 0; i < c.typed; ++i) keys += "line\r";
    ASSERT_EQ(post(keys + "/S\r"), ++position);
    std::string body = db_body("GENERAL", record("GENERAL", position));
    int lines = 0;
    for (size_t at = 0; (at = body.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, c.stored);
    EXPECT_NE(body.find(std::string(c.last) + "\r\n"), std::string::npos);
    EXPECT_EQ(body.find("Tag 1   "), std::string::npos) << "trailing blanks go";
  }
}

TEST_F(Posting, PassedAddresseeAndReplyLink) {
  put("GENERAL", bob, "Bob", alice, "Alice", "Question", "Is it?\r\n");
  int result = -2;
  start([&](Context& c) { result = post_to_base(c, "Bob", bob, "Re: Question", 1); });
  ASSERT_TRUE(expect("Title: ["));
  type("\r");  // the default title
  ASSERT_TRUE(expect("Quote from previous text?"));
  type("N");
  type("Yes it is\r/S\r");
  ASSERT_TRUE(wait_returned());
  thread_.join();
  ASSERT_EQ(result, 2);
  BaseRecord r = record("GENERAL", 2);
  EXPECT_EQ(r.title, "Re: Question");
  EXPECT_EQ(r.to_name, "Bob");
  EXPECT_EQ(r.to_user, bob);
  EXPECT_EQ(r.reply_to, 1u);
}

}  // namespace
}  // namespace tarq
