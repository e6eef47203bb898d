#include "messages/message_scans.h"

#include <gtest/gtest.h>

#include "message_fixture.h"
#include "messages/message_view.h"

namespace tarq {
namespace {

using message_test::kGeneral;
using message_test::kSecret;

class Scans : public message_test::MessageBoard {
 public:
  void run(const std::string& keys, std::function<void(Context&)> body) {
    returned_ = false;
    start(body);
    type(keys);
    EXPECT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
  }
};

TEST_F(Scans, CountNewMessages) {
  // Positions: 1 public, 2 private to Carol, 3 to Alice by number, 4 deleted,
  // 5 to "alice" by name only, 6 from Alice to Bob, 7 public.
  put("GENERAL", bob, "Bob", 0, "All", "p1");
  put("GENERAL", bob, "Bob", carol, "Carol", "p2", "x", kRecordPrivate);
  put("GENERAL", bob, "Bob", alice, "Alice", "p3");
  put("GENERAL", bob, "Bob", 0, "All", "p4", "x", kRecordDeleted);
  put("GENERAL", bob, "Bob", 0, "alice", "p5", "x", kRecordPrivate);
  put("GENERAL", alice, "Alice", bob, "Bob", "p6", "x", kRecordPrivate);
  put("GENERAL", bob, "Bob", 0, "All", "p7");
  struct Case {
    const char* what;
    uint32_t pointer;
    bool personal;
    int level;
    int64_t result;
  };
  const Case cases[] = {
      {"never read", 0, false, 10, 1 * 10000 + 5},
      {"read up to 2", 2, false, 10, 3 * 10000 + 4},
      {"the exclusion bit is no number", kPointerExcluded | 2, false, 10, 3 * 10000 + 4},
      {"read everything", 7, false, 10, 0},
      {"personal only", 0, true, 10, 3 * 10000 + 2},
      {"the sysop counts private ones", 0, false, 255, 1 * 10000 + 6},
  };
  for (const Case& c : cases) {
    db_pointer_set("GENERAL", alice, c.pointer);
    ctx().user.security_level = c.level;
    EXPECT_EQ(count_new_messages(ctx(), kGeneral, c.personal), c.result) << c.what;
  }
}

TEST_F(Scans, CountInAPrivateBase) {
  put("SECRET", bob, "Bob", carol, "Carol", "not mine");
  put("SECRET", bob, "Bob", alice, "Alice", "mine");
  put("SECRET", alice, "Alice", 0, "Someone", "sent by me");
  EXPECT_EQ(count_new_messages(ctx(), kSecret, false), 2 * 10000 + 2);
  EXPECT_EQ(count_new_messages(ctx(), kSecret, true), 2 * 10000 + 1);
}

TEST_F(Scans, CountCapsAt9999) {
  // Records written in one go: the count stops at 9999, the first stays right.
  BaseRecord r;
  r.from_name = "Bob";
  r.title = "bulk";
  for (int i = 0; i < 10005; ++i) db_append("GENERAL", r, "");
  db_pointer_set("GENERAL", alice, 3);
  EXPECT_EQ(count_new_messages(ctx(), kGeneral, false), int64_t{4} * 10000 + 9999);
}

TEST_F(Scans, NewScanSkipsExcludedAndOtherTopics) {
  put("GENERAL", bob, "Bob", 0, "All", "General news");
  put("SECRET", bob, "Bob", alice, "Alice", "Secret news");
  put("OTHER", bob, "Bob", 0, "All", "Other news");
  db_pointer_set("SECRET", alice, kPointerExcluded);
  struct Case {
    const char* answer;
    bool other_seen;
  };
  for (const Case& c : {Case{"N", false}, Case{"Y", true}}) {
    for (const char* store : {"GENERAL", "SECRET", "OTHER"})
      db_pointer_set(store, alice, db_pointer_get(store, alice) & kPointerExcluded);
    size_t from = seen_.size();
    returned_ = false;
    start([](Context& ctx) { new_message_scan(ctx, false); });
    ASSERT_TRUE(expect("Scan all topic areas?"));
    type(c.answer);
    // Each base with news stops at the reader's prompt: Enter goes on.
    for (int bases = c.other_seen ? 2 : 1; bases > 0; --bases) {
      ASSERT_TRUE(expect("[1/1]:")) << since(from);
      type("\r");
    }
    ASSERT_TRUE(wait_returned()) << since(from);
    thread_.join();
    drain();
    std::string out = since(from);
    EXPECT_NE(out.find("General news"), std::string::npos) << out;
    EXPECT_EQ(out.find("Secret news"), std::string::npos) << "excluded base";
    EXPECT_EQ(out.find("Other news") != std::string::npos, c.other_seen) << out;
    EXPECT_NE(out.find("Scanning Topic: Chatter"), std::string::npos);
    EXPECT_EQ(out.find("Scanning Topic: Other talk") != std::string::npos, c.other_seen);
    EXPECT_EQ(ctx().place.current_base, kGeneral) << "the current base comes back";
    EXPECT_EQ(ctx().place.current_group, 'A');
  }
  // Everything read now: nothing new anywhere.
  size_t from = seen_.size();
  run("Y", [](Context& ctx) { new_message_scan(ctx, false); });
  EXPECT_NE(since(from).find("Nothing New On General"), std::string::npos) << since(from);
  EXPECT_EQ(since(from).find("Quickscan"), std::string::npos);
}

TEST_F(Scans, NewScanAnnouncesCountAndQuitEnds) {
  for (int i = 0; i < 3; ++i) put("GENERAL", bob, "Bob", 0, "All", "g" + std::to_string(i));
  put("OTHER", bob, "Bob", 0, "All", "elsewhere");
  db_pointer_set("GENERAL", alice, 1);
  size_t from = seen_.size();
  run("YQ", [](Context& ctx) { new_message_scan(ctx, false); });
  std::string out = since(from);
  EXPECT_NE(out.find("2 posts on General"), std::string::npos) << out;
  EXPECT_NE(out.find("(General #2)"), std::string::npos);
  EXPECT_EQ(out.find("elsewhere"), std::string::npos) << "Q ends the whole scan";
}

TEST_F(Scans, ScanMsgPagesFromThePointer) {
  for (int i = 1; i <= 25; ++i) put("GENERAL", bob, "Bob", 0, "All", "Title " + std::to_string(i));
  struct Case {
    const char* what;
    uint32_t pointer;
    std::string keys;
    const char* first;
    const char* absent;
  };
  const Case cases[] = {
      {"after the pointer", 10, "Q", "  11. Title 11", "Title 21"},
      {"pointer at the end starts over", 25, "Q", "   1. Title 1 ", "Title 11"},
      {"Enter shows the next page", 0, "\rQ", "  11. Title 11", "Title 21 "},
  };
  for (const Case& c : cases) {
    db_pointer_set("GENERAL", alice, c.pointer);
    size_t from = seen_.size();
    run(c.keys, [](Context& ctx) { scan_messages(ctx); });
    std::string out = since(from);
    EXPECT_NE(out.find(c.first), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(out.find(c.absent), std::string::npos) << c.what;
    EXPECT_NE(out.find("From:"), std::string::npos);
  }
}

TEST_F(Scans, EmptyOrMissingBase) {
  struct Case {
    const char* what;
    int base;
    std::string text;
  };
  const Case cases[] = {
      {"no base", -1, "Select a message base first."},
      {"empty base", kGeneral, "No Posts on General."},
  };
  for (const Case& c : cases) {
    ctx().place.current_base = c.base;
    for (auto body : {scan_messages, read_sequential}) {
      size_t from = seen_.size();
      run("", [body](Context& ctx) { body(ctx); });
      EXPECT_NE(since(from).find(c.text), std::string::npos) << c.what << ": " << since(from);
    }
  }
}

TEST_F(Scans, SequentialSearch) {
  put("GENERAL", bob, "Bob", 0, "All", "Weather", "It rains\r\n");
  put("GENERAL", bob, "Bob", carol, "Carol", "Private rain", "rain here too\r\n", kRecordPrivate);
  put("GENERAL", carol, "Carol", 0, "All", "Cats", "no match\r\n");
  put("GENERAL", carol, "RAINMAKER", 0, "All", "Dogs", "x\r\n");
  size_t from = seen_.size();
  run("SRAIN\rYY", [](Context& ctx) { read_sequential(ctx); });
  std::string out = since(from);
  EXPECT_NE(out.find("Weather"), std::string::npos) << "body match";
  EXPECT_NE(out.find("Dogs"), std::string::npos) << "from_name match";
  EXPECT_EQ(out.find("Private rain"), std::string::npos);
  EXPECT_EQ(out.find("Cats"), std::string::npos);
  EXPECT_EQ(record("GENERAL", 1).counter, 0u) << "the search counts nothing";
  EXPECT_EQ(db_pointer_get("GENERAL", alice), 0u);

  from = seen_.size();
  run("SRAIN\rN", [](Context& ctx) { read_sequential(ctx); });
  EXPECT_EQ(since(from).find("Dogs"), std::string::npos) << "No ends the search";
}

TEST_F(Scans, SequentialReadFromANumber) {
  for (int i = 1; i <= 3; ++i) put("GENERAL", bob, "Bob", 0, "All", "Seq " + std::to_string(i));
  size_t from = seen_.size();
  run("2Q", [](Context& ctx) { read_sequential(ctx); });
  EXPECT_NE(since(from).find("Seq 2"), std::string::npos);
  EXPECT_EQ(since(from).find("Seq 1\r"), std::string::npos);
}

TEST_F(Scans, QuickScanToggleAndReset) {
  put("GENERAL", bob, "Bob", 0, "All", "one");
  put("GENERAL", bob, "Bob", 0, "All", "two");
  db_pointer_set("GENERAL", alice, 1);
  // Secret has no messages.
  run("11Q", [](Context& ctx) { set_quick_scan(ctx); });
  EXPECT_EQ(db_pointer_get("GENERAL", alice), 1u) << "toggled twice: unchanged";
  run("2Q", [](Context& ctx) { set_quick_scan(ctx); });
  EXPECT_EQ(db_pointer_get("SECRET", alice), kPointerExcluded);
  size_t from = seen_.size();
  run("RYQ", [](Context& ctx) { set_quick_scan(ctx); });
  EXPECT_EQ(db_pointer_get("GENERAL", alice), 2u);
  EXPECT_EQ(db_pointer_get("SECRET", alice), kPointerExcluded) << "an empty base keeps only its mark";
  std::string out = since(from);
  EXPECT_NE(out.find("Current Topic: Chatter"), std::string::npos);
  EXPECT_NE(out.find("[X] General"), std::string::npos) << out;
  EXPECT_EQ(out.find("Elsewhere"), std::string::npos) << "other topic";
}

}  // namespace
}  // namespace tarq
