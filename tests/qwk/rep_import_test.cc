#include <gtest/gtest.h>

#include <thread>

#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "qwk/dup_list.h"
#include "qwk/rep_import.h"
#include "qwk_fixture.h"

namespace tarq::qwk_test {
namespace {

class RepImport : public QwkBoard {
 public:
  RepImportResult import(int who, const std::string& rep, bool node = false) {
    return import_rep(user(who), node, rep, 1800000000);
  }
};

TEST_F(RepImport, UserRepliesPostsEmailAndSkips) {
  const uint32_t answered = post(kPublic, bob, "Bob", "Question", "?\r\n");
  std::vector<Reply> replies(6);
  replies[0].reply_to = answered;
  replies[1].conference = 0;  // the number field names the conference
  replies[1].number = 3;
  replies[1].subject = "Into private";
  replies[2].conference = 0;
  replies[2].to = "Bob";
  replies[2].subject = "A mail";
  replies[3].conference = 99;
  replies[3].subject = "Nowhere";
  replies[4].conference = 0;
  replies[4].to = "Nobody at all";
  replies[4].subject = "Lost mail";
  replies[5].subject = "Short";
  replies[5].text = "Subject: A title well beyond twenty-five characters\r\nBody\r\n";
  const std::string rep = rep_file(message_file(replies));

  RepImportResult r = import(alice, rep);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "3 message(s) posted, 1 email(s) sent, 2 skipped");
  EXPECT_EQ(titles(kPublic),
            (std::vector<std::string>{"Question", "Re: hello", "A title well beyond twenty-five characters"}));
  EXPECT_EQ(titles(kPrivate), std::vector<std::string>{"Into private"});
  BaseRecord rec;
  ASSERT_EQ(db_read("PUBLIC", 2, rec), 0);
  EXPECT_EQ(rec.reply_to, answered);
  EXPECT_EQ(rec.from_user, alice);
  EXPECT_EQ(rec.posted, 1800000000);
  EXPECT_EQ(db_body("PUBLIC", rec), "A reply\r\nSecond line\r\n");
  ASSERT_EQ(db_read("PUBLIC", 3, rec), 0);
  EXPECT_EQ(db_body("PUBLIC", rec), "Body\r\n");
  ASSERT_EQ(db_read("PRIVATE", 1, rec), 0);
  EXPECT_EQ(rec.from_name, "Alice Liddell");  // NameUsed 1
  EXPECT_TRUE(rec.flags & kRecordPrivate);
  ASSERT_EQ(db_read(kEmailStore, 1, rec), 0);
  EXPECT_EQ(rec.to_user, bob);
  EXPECT_EQ(rec.from_user, alice);
  EXPECT_EQ(r.messages[3].outcome, RepOutcome::kNoBase);
  EXPECT_EQ(r.messages[4].outcome, RepOutcome::kNoAddressee);
  EXPECT_EQ(user(alice).posts, 3);
  EXPECT_EQ(user(alice).emails_sent, 1);
  EXPECT_EQ(r.posts_added, 3);

  // The same packet again posts nothing: every message is a duplicate or skipped.
  RepImportResult again = import(alice, rep);
  EXPECT_EQ(again.text, "0 message(s) posted, 0 email(s) sent, 6 skipped");
  EXPECT_EQ(titles(kPublic).size(), 3u);
  EXPECT_EQ(user(alice).posts, 3);
}

TEST_F(RepImport, RightsAreChecked) {
  conf_.Bases[kPublic].WriteSL = 50;
  conf_.EmailOthers = 20;
  publish();
  std::vector<Reply> replies(3);
  replies[1].conference = 0;
  replies[1].to = "Bob";
  replies[2].conference = 0;
  replies[2].to = "1";  // user 1 may always be mailed
  replies[2].subject = "To the sysop";
  RepImportResult r = import(carol, rep_file(message_file(replies)));
  EXPECT_EQ(r.text, "0 message(s) posted, 1 email(s) sent, 2 skipped");
  EXPECT_EQ(r.messages[0].outcome, RepOutcome::kNotAllowed);
  EXPECT_EQ(r.messages[1].outcome, RepOutcome::kNoAddressee);

  // A node sends no email and keeps its messages' origin, id and date.
  std::vector<Reply> net(2);
  net[0].conference = 3;
  net[1].conference = 0;
  net[1].to = "Bob";
  UserRecord node = user(carol);
  node.security_level = 60;
  RepImportResult n = import_rep(node, true, rep_file(message_file(net),
                                                         "[80]\r\nMessage-ID: <7@node>\r\nWhenWritten: 20230101000000+0000\r\n"),
                                 1800000000);
  EXPECT_EQ(n.text, "1 message(s) posted, 0 email(s) sent, 1 skipped");
  BaseRecord rec;
  ASSERT_EQ(db_read("PRIVATE", 1, rec), 0);
  EXPECT_EQ(rec.origin, "Carol");
  EXPECT_EQ(rec.message_id, "<7@node>");
  EXPECT_EQ(rec.from_name, "Alice");
  EXPECT_EQ(rec.from_user, 0);
  EXPECT_EQ(rec.posted, 1672531200);
}

TEST_F(RepImport, NodeReplyFindsAnsweredIdAmongRecentRecords) {
  post(kPublic, 0, "Far", "Original", "x\r\n", 0, 0, "All", "hub", "<orig@hub>");
  const std::string headers = "[80]\r\nMessage-ID: <r1@node>\r\nIn-Reply-To: <orig@hub>\r\n\r\n"
                              "[180]\r\nMessage-ID: <r2@node>\r\nIn-Reply-To: <r1@node>\r\n";
  std::vector<Reply> net(2);
  UserRecord node = user(carol);
  RepImportResult n = import_rep(node, true, rep_file(message_file(net), headers), 1800000000);
  ASSERT_EQ(n.posted, 2) << n.text;
  BaseRecord rec;
  ASSERT_EQ(db_read("PUBLIC", 2, rec), 0);
  EXPECT_EQ(rec.reply_to, 1u);
  ASSERT_EQ(db_read("PUBLIC", 3, rec), 0);
  EXPECT_EQ(rec.reply_to, 2u);  // an id this import stored
}

TEST_F(RepImport, BadPacketsAreRefusedClearly) {
  const std::string good = rep_file(message_file({Reply{}}));
  const std::string zip = read_file(good);
  struct Case {
    std::string name, bytes, want;
  };
  const Case cases[] = {
      {"notzip", "This is not an archive at all", "not a valid ZIP REP packet"},
      {"truncated", zip.substr(0, zip.size() / 2), "not a valid ZIP REP packet"},
      {"empty", "", "not a valid ZIP REP packet"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name + ".REP";
    write_file(path, c.bytes);
    RepImportResult r = import(alice, path);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.text, c.want) << c.name;
  }
  // A CRC error inside the message file names the member.
  std::string damaged = zip;
  const size_t at = damaged.find("A reply");
  ASSERT_NE(at, std::string::npos);
  damaged[at] = 'B';
  write_file(dir_ + "/damaged.REP", damaged);
  RepImportResult d = import(alice, dir_ + "/damaged.REP");
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.text.find("damaged REP packet (TESTBBS.MSG"), std::string::npos) << d.text;
  // A ZIP without a message file.
  write_file(dir_ + "/x.TXT", "hello");
  ASSERT_EQ(zip_writer(dir_ + "/nomsg.REP", {dir_ + "/x.TXT"}), 0);
  EXPECT_EQ(import(alice, dir_ + "/nomsg.REP").text, "no .MSG file in packet");
  EXPECT_TRUE(titles(kPublic).empty());
  EXPECT_TRUE(list_folder(conf_.Temp).empty());  // no work folder left behind
}

TEST_F(RepImport, RetryAfterPartialImportPostsNothingTwice) {
  std::vector<Reply> replies(3);
  for (int i = 0; i < 3; ++i) replies[static_cast<size_t>(i)].subject = "Part " + std::to_string(i);
  const std::string whole = message_file(replies);
  // The first upload broke off inside the third message: its header is cut.
  RepImportResult first = import(alice, rep_file(whole.substr(0, 128 * 5 + 50)));
  EXPECT_EQ(first.posted, 2);
  RepImportResult retry = import(alice, rep_file(whole));
  EXPECT_EQ(retry.text, "1 message(s) posted, 0 email(s) sent, 2 skipped");
  EXPECT_EQ(titles(kPublic), (std::vector<std::string>{"Part 0", "Part 1", "Part 2"}));
}

TEST_F(RepImport, DupListKeepsTheNewest) {
  const std::string path = dup_list_path("REPLIES");
  std::string many;
  for (uint32_t i = 0; i < kDupListKeep + 5; ++i) many += format("%08x\r\n", i);
  write_file(path, many);
  DupList list = load_dup_list("REPLIES");
  EXPECT_EQ(dup_check_add(list, 3), 1);
  EXPECT_EQ(dup_check_add(list, 0xabcdef01), 0);
  EXPECT_EQ(dup_check_add(list, 0xabcdef01), 1);
  ASSERT_EQ(dup_record(list, 0xabcdef01), 0);
  ASSERT_EQ(save_dup_list(list), 0);
  const std::string kept = read_file(path);
  EXPECT_EQ(kept.size(), kDupListKeep * 10);
  EXPECT_EQ(kept.substr(0, 10), "00000006\r\n");
  EXPECT_EQ(kept.substr(kept.size() - 10), "abcdef01\r\n");
}

TEST_F(RepImport, ConcurrentImportsKeepEveryHash) {
  std::vector<Reply> a(20), b(20);
  for (int i = 0; i < 20; ++i) {
    a[static_cast<size_t>(i)].subject = "A" + std::to_string(i);
    b[static_cast<size_t>(i)].subject = "B" + std::to_string(i);
  }
  const std::string ra = rep_file(message_file(a)), rb = rep_file(message_file(b));
  const UserRecord ua = user(alice), ub = user(bob);
  std::thread t1([&] { import_rep(ua, false, ra, 1800000000); });
  std::thread t2([&] { import_rep(ub, false, rb, 1800000000); });
  t1.join();
  t2.join();
  EXPECT_EQ(titles(kPublic).size(), 40u);
  EXPECT_EQ(load_dup_list("REPLIES").known.size(), 40u);
  EXPECT_EQ(import(alice, ra).posted, 0);
  EXPECT_EQ(import(bob, rb).posted, 0);
}

}  // namespace
}  // namespace tarq::qwk_test
