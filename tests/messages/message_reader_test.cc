#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "message_fixture.h"
#include "messages/message_view.h"
#include "users/user_db.h"

namespace tarq {
namespace {

using message_test::kGeneral;

class Reader : public message_test::MessageBoard {
 public:
  // Runs the reader from `start` with `keys` typed ahead; returns its result.
  int read(const std::string& keys, int start_at = 1, bool personal = false, int base = kGeneral) {
    int result = -1;
    returned_ = false;
    start([&](Context& c) { result = read_messages(c, base, start_at, personal); });
    type(keys);
    EXPECT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
    return result;
  }
  // Three public messages, the second a reply to the first.
  void three() {
    put("GENERAL", bob, "Bob", 0, "All", "First", "one\r\n");
    put("GENERAL", carol, "Carol", 0, "All", "Second", "two\r\n", 0, 1);
    put("GENERAL", bob, "Bob", 0, "All", "Third", "three\r\n");
  }
  uint32_t pointer() { return db_pointer_get("GENERAL", alice); }
};

TEST_F(Reader, ResultsOfTheWaysOut) {
  three();
  struct Case {
    const char* what;
    std::string keys;
    int start;
    int result;
  };
  const Case cases[] = {
      {"Enter runs past the last", "\r\r\r", 1, kReaderPastEnd},
      {"Enter on the last", "\r", 3, kReaderPastEnd},
      {"quit", "Q", 1, kReaderQuit},
      {"bypass", "B", 2, kReaderBypass},
      {"start past the end", "", 4, kReaderPastEnd},
      {"start before the first", "", 0, kReaderPastEnd},
      {"a number jumps", "3\r", 1, kReaderPastEnd},
      {"non-stop to the end", "Z", 1, kReaderPastEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.keys, c.start), c.result) << c.what;
}

TEST_F(Reader, CounterAndPointer) {
  three();
  ASSERT_EQ(read("A\rQ", 2), kReaderQuit);  // 2, 2 again, then 3
  EXPECT_EQ(record("GENERAL", 2).counter, 2u);
  EXPECT_EQ(record("GENERAL", 3).counter, 1u);
  EXPECT_EQ(pointer(), 3u);

  // Reading an older message never moves the pointer back, and bit 31 stays.
  db_pointer_set("GENERAL", alice, kPointerExcluded | 3);
  ASSERT_EQ(read("Q", 1), kReaderQuit);
  EXPECT_EQ(pointer(), kPointerExcluded | 3);
  db_pointer_set("GENERAL", alice, kPointerExcluded | 1);
  ASSERT_EQ(read("Q", 2), kReaderQuit);
  EXPECT_EQ(pointer(), kPointerExcluded | 2);
}

// A pack while the caller reads (another channel's, or the sysop's from the
// configuration editor) moves the records: the reader finds its place again
// by number and skips nothing.
TEST_F(Reader, PackWhileReadingKeepsThePlace) {
  three();
  auto drop = [](uint32_t number) {
    ASSERT_GT(db_update("GENERAL", number, [](BaseRecord& r) {
                r.flags |= kRecordDeleted;
                return true;
              }),
              0);
    ASSERT_EQ(db_pack("GENERAL", 0), 0);
  };
  int result = -1;
  start([&](Context& c) { result = read_messages(c, kGeneral, 1, false); });
  ASSERT_TRUE(expect("First"));
  ASSERT_TRUE(expect("[1/3]"));
  drop(1);  // the message on the screen goes
  type("\r");
  ASSERT_TRUE(expect("Second"));
  ASSERT_TRUE(expect("[1/2]"));
  put("GENERAL", bob, "Bob", 0, "All", "Fourth", "four\r\n");
  drop(3);  // the next one goes
  type("\r");
  ASSERT_TRUE(expect("Fourth"));
  ASSERT_TRUE(expect("[2/2]"));
  type("\r");
  ASSERT_TRUE(wait_returned()) << seen_;
  thread_.join();
  EXPECT_EQ(result, kReaderPastEnd);
}

TEST_F(Reader, SkipsWhatTheCallerMayNotSee) {
  put("GENERAL", bob, "Bob", carol, "Carol", "For Carol", "secret\r\n", kRecordPrivate);
  put("GENERAL", bob, "Bob", 0, "All", "Public", "hello\r\n");
  put("GENERAL", bob, "Bob", alice, "Alice", "For Alice", "hi\r\n");
  put("GENERAL", bob, "Bob", 0, "All", "Gone", "x\r\n", kRecordDeleted);
  ASSERT_EQ(read("\r\r"), kReaderPastEnd);
  EXPECT_EQ(seen_.find("For Carol"), std::string::npos);
  EXPECT_EQ(seen_.find("secret"), std::string::npos);
  EXPECT_EQ(seen_.find("Gone"), std::string::npos);
  EXPECT_NE(seen_.find("Public"), std::string::npos);
  EXPECT_EQ(record("GENERAL", 1).counter, 0u);

  size_t from = seen_.size();
  ASSERT_EQ(read("\r", 1, true), kReaderPastEnd);
  EXPECT_EQ(since(from).find("Public"), std::string::npos) << "personal only";
  EXPECT_NE(since(from).find("For Alice"), std::string::npos);

  from = seen_.size();
  ctx().user.security_level = 255;
  ASSERT_EQ(read("Q"), kReaderQuit);
  EXPECT_NE(since(from).find("For Carol"), std::string::npos) << "the sysop sees it";
}

TEST_F(Reader, ScanListsOnlyVisibleFollowers) {
  put("GENERAL", bob, "Bob", 0, "All", "Start");
  put("GENERAL", bob, "Bob", carol, "Carol", "Hidden one", "x", kRecordPrivate);
  for (int i = 0; i < 11; ++i) put("GENERAL", bob, "Bob", 0, "All", "Later " + std::to_string(i));
  ASSERT_EQ(read("SQ"), kReaderQuit);
  EXPECT_EQ(seen_.find("Hidden one"), std::string::npos);
  EXPECT_NE(seen_.find("   3 Later 0"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("  11 Later 8"), std::string::npos);
  EXPECT_EQ(seen_.find("Later 9"), std::string::npos) << "ten positions at most";
}

TEST_F(Reader, ThreadKeys) {
  three();
  struct Case {
    const char* what;
    int start;
    std::string keys;
    std::string shown;
  };
  const Case cases[] = {
      {"+ finds the reply", 1, "+Q", "(General #2)"},
      {"+ without replies", 3, "+Q", "No replies found."},
      {"- finds the original", 2, "-Q", "(General #1)"},
      {"- without a link", 1, "-Q", "Original not found."},
  };
  for (const Case& c : cases) {
    size_t from = seen_.size();
    ASSERT_EQ(read(c.keys, c.start), kReaderQuit) << c.what;
    std::string out = since(from);
    size_t prompt = out.find("Searching for threads");
    ASSERT_NE(prompt, std::string::npos) << c.what;
    EXPECT_NE(out.find(c.shown, prompt), std::string::npos) << c.what << ": " << out;
  }
}

TEST_F(Reader, Bookmark) {
  three();
  ASSERT_EQ(read("K\r\rOQ"), kReaderQuit);
  EXPECT_EQ(ctx().place.bookmark_base, kGeneral);
  EXPECT_EQ(ctx().place.bookmark_record, 1);
  EXPECT_NE(seen_.find("Setting Bookmark (1/3)"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("Returning to Bookmark Position (1)"), std::string::npos);
}

TEST_F(Reader, DeleteOwnPostTakesBackCredits) {
  conf_.CreditsPerPost = 5;
  publish();
  put("GENERAL", alice, "Alice", 0, "All", "Mine");
  put("GENERAL", bob, "Bob", 0, "All", "Bob's");
  ctx().user.credits = 20;
  ctx().user.posts = 3;
  ASSERT_EQ(read("DD\r"), kReaderPastEnd);  // D on Bob's is not allowed: no change
  EXPECT_NE(record("GENERAL", 1).flags & kRecordDeleted, 0u);
  EXPECT_EQ(record("GENERAL", 2).flags & kRecordDeleted, 0u);
  EXPECT_EQ(ctx().user.credits, 15);
  EXPECT_EQ(ctx().user.posts, 2);
  UserRecord saved;
  ASSERT_EQ(load_user(alice, saved), 0);
  EXPECT_EQ(saved.credits, 15);
}

TEST_F(Reader, SysopKeysNeedLevelAbove254OrCoSysop) {
  struct Case {
    const char* what;
    int level;
    int co_sysop;
    bool allowed;
  };
  const Case cases[] = {
      {"level 10", 10, 0, false},
      {"level 254 (a demoted remote sysop)", 254, 0, false},
      {"level 255", 255, 0, true},
      {"co-sysop of the base", 10, 1, true},
  };
  put("GENERAL", bob, "Bob", 0, "All", "Target");
  put("GENERAL", bob, "Bob", 0, "All", "Next one");
  for (const Case& c : cases) {
    conf_.Bases[kGeneral].CoSysop = c.co_sysop;
    publish();
    ctx().user.security_level = c.level;
    db_update("GENERAL", 1, [](BaseRecord& r) {
      r.flags = 0;
      return true;
    });
    ASSERT_EQ(read("PQ"), kReaderQuit) << c.what;
    EXPECT_EQ((record("GENERAL", 1).flags & kRecordPermanent) != 0, c.allowed) << c.what;
    ASSERT_EQ(read("DQ"), kReaderQuit) << c.what;
    EXPECT_EQ((record("GENERAL", 1).flags & kRecordDeleted) != 0, c.allowed) << c.what;
  }
}

TEST_F(Reader, ExtractWritesABareNameInMain) {
  put("GENERAL", bob, "Bob", 0, "All", "Keep this", "Body text\r\n");
  ctx().user.security_level = 255;
  struct Case {
    std::string typed;
    std::string file;
  };
  const Case cases[] = {
      {"saved.txt", "saved.txt"},
      {"../../escape.txt", "escape.txt"},
      {"/tmp/abs.txt", "abs.txt"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read("X" + c.typed + "\rQ"), kReaderQuit) << c.typed;
    EXPECT_EQ(menu_test::read_file(conf_.Main + "/" + c.file),
              "Title: Keep this\r\nFrom: Bob\r\nTo: All\r\n\r\nBody text\r\n\r\n")
        << c.typed;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt") &&
               menu_test::read_file("/tmp/abs.txt").find("Keep this") != std::string::npos);

  ctx().user.security_level = 254;
  size_t from = seen_.size();
  ASSERT_EQ(read("XQ"), kReaderQuit);
  EXPECT_EQ(since(from).find("Extract to file"), std::string::npos);
}

TEST_F(Reader, MoveAndCopyToAnotherBase) {
  put("GENERAL", bob, "Bob", 0, "All", "Old", "x\r\n");
  put("GENERAL", bob, "Bob", 0, "All", "Traveller", "moving body\r\n", 0, 1);
  ctx().user.security_level = 255;
  ctx().place.current_group = 'B';  // the selection lists topic B: Elsewhere is its base 1
  for (char key : {'C', 'M'}) {
    returned_ = false;
    int result = -1;
    start([&](Context& c) { result = read_messages(c, kGeneral, 2, false); });
    type(std::string(1, key));
    ASSERT_TRUE(expect("Move Message:"));
    type("1");
    ASSERT_TRUE(expect(key == 'C' ? "copied to Elsewhere" : "moved to Elsewhere")) << seen_;
    type("Q");
    ASSERT_TRUE(wait_returned());
    thread_.join();
    EXPECT_EQ(result, kReaderQuit);
    EXPECT_EQ(ctx().place.current_base, kGeneral) << "the current base comes back";
    EXPECT_EQ(ctx().place.current_group, 'B');
  }
  ASSERT_EQ(db_count("OTHER"), 2);
  BaseRecord copy = record("OTHER", 1);
  EXPECT_EQ(copy.title, "Traveller");
  EXPECT_EQ(copy.reply_to, 0u);
  EXPECT_EQ(db_body("OTHER", copy), "moving body\r\n");
  EXPECT_NE(record("GENERAL", 2).flags & kRecordDeleted, 0u) << "M deletes the source";
}

TEST_F(Reader, AttachmentDownloadWaitsForTheTransferFlow) {
  BaseRecord r;
  r.title = "With file";
  r.from_name = "Bob";
  r.file_name = "../../etc/passwd";
  db_append("GENERAL", r, "x\r\n");
  conf_.Bases[kGeneral].Path = dir_ + "/upload";
  publish();
  ASSERT_EQ(read("TQ"), kReaderQuit);
  EXPECT_NE(seen_.find("not available"), std::string::npos);

  static std::string asked;
  {
    testing_support::ServicesScope downloads([](Services& s) {
      s.attachment_download = [](Context&, const std::string& path) {
        asked = path;
        return 1;
      };
    });
    ASSERT_EQ(read("TQ"), kReaderQuit);
  }
  EXPECT_EQ(asked, dir_ + "/upload/passwd") << "only a bare name from the record";
}

// Callers reading one message at once never lose a count.
TEST_F(Reader, ConcurrentReadsThreads) {
  put("GENERAL", bob, "Bob", 0, "All", "Popular");
  constexpr int kReaders = 8;
  std::vector<std::unique_ptr<Context>> contexts;
  for (int i = 0; i < kReaders; ++i) {
    contexts.push_back(std::make_unique<Context>());
    context_init(*contexts.back(), 20 + i);
    contexts.back()->user.number = 10 + i;
    contexts.back()->user.handle = "Reader" + std::to_string(i);
    contexts.back()->user.security_level = 10;
  }
  std::vector<std::thread> threads;
  for (auto& c : contexts)
    threads.emplace_back([&c] {
      // No line: the reader shows the message, and the session ends at the
      // first key wait after it.
      run_hangup_point(*c, [](Context& s) { read_messages(s, kGeneral, 1, false); });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(record("GENERAL", 1).counter, static_cast<uint32_t>(kReaders));
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(db_pointer_get("GENERAL", 10 + i), 1u);
}

}  // namespace
}  // namespace tarq
