#include <gtest/gtest.h>

#include "core/util/dates.h"
#include "core/util/strings.h"
#include "qwk/packet_builder.h"
#include "qwk_fixture.h"

namespace tarq::qwk_test {
namespace {

class PacketBuild : public QwkBoard {
 public:
  QwkBuild build(const UserRecord& u, bool node) {
    auto b = build_qwk_packet(u, node, conf_.Temp);
    EXPECT_TRUE(b.has_value());
    return b ? *b : QwkBuild{};
  }
};

TEST_F(PacketBuild, UserPacketEmailFirstOwnPostsSkippedPointersOnCommit) {
  post(-1, bob, "Bob", "Mail for Alice", "Hello Alice\r\n", kRecordPrivate, alice, "Alice");
  post(-1, bob, "Bob", "Mail for Carol", "Not hers\r\n", kRecordPrivate, carol, "Carol");
  post(kPublic, bob, "Bob", "First", "one\r\n");
  const uint32_t own = post(kPublic, alice, "Alice", "Mine", "my own\r\n");
  const uint32_t last = post(kPublic, bob, "Bob", "Second", "two\xE3three\r\n");
  post(kPrivate, bob, "Bob", "Secret to Carol", "x\r\n", 0, carol, "Carol");

  QwkBuild b = build(user(alice), false);
  ASSERT_EQ(b.count, 3);
  EXPECT_FALSE(b.limit_reached);
  EXPECT_EQ(b.pointers[kPublic], last);
  EXPECT_GT(b.pointers[kPrivate], 0);  // moved past the message not for Alice
  EXPECT_EQ(b.pointers[kFileBase], -1);
  auto files = unzip(b.packet_path);
  ASSERT_EQ(files.size(), 3u);
  const std::string& dat = files["MESSAGES.DAT"];
  auto msgs = read_all(dat);
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].status, '+');
  EXPECT_EQ(msgs[0].conference, 0);
  EXPECT_EQ(msgs[0].subject, "Mail for Alice");
  EXPECT_EQ(msgs[1].subject, "First");
  EXPECT_EQ(msgs[2].text, "twopthree\r\n");
  for (size_t i = 0; i < msgs.size(); ++i) {  // logical numbers 1, 2, 3 across conferences
    const unsigned char* h = reinterpret_cast<const unsigned char*>(dat.data() + msgs[i].header_offset);
    EXPECT_EQ(h[125] | h[126] << 8, static_cast<int>(i + 1));
  }
  EXPECT_EQ(dat.substr(0, 41), "Produced by Tarquell 1.1 for Test Board  ");
  const std::string& control = files["CONTROL.DAT"];
  EXPECT_NE(control.find("Test Board\r\n\r\n\r\nAlice\r\n00000,TESTBBS\r\n"), std::string::npos);
  EXPECT_NE(control.find("\r\nALICE\r\n\r\n0\r\n3\r\n3\r\n0\r\nEmail\r\n2\r\nPublic\r\n3\r\nPrivate\r\n4\r\nWhispers\r\n"
                         "HELLO\r\nNEWS\r\nGOODBYE\r\n"),
            std::string::npos)
      << control;
  EXPECT_EQ(files["DOOR.ID"].substr(0, 30), "DOOR = TARQ\r\nVERSION = 1.1\r\nSY");
  (void)own;

  // Nothing moves until the commit; the commit marks the mail read by number.
  EXPECT_EQ(db_pointer_get("PUBLIC", alice), 0u);
  EXPECT_EQ(build(user(alice), false).count, 3);
  // A pack between build and commit shifts positions: the right mail is marked.
  db_update(kEmailStore, 2, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; });
  post(-1, bob, "Bob", "Later mail", "x\r\n", kRecordPrivate, alice, "Alice");
  ASSERT_EQ(db_pack(kEmailStore, 0), 0);
  ASSERT_EQ(commit_qwk_packet(user(alice), b), 0);
  EXPECT_EQ(db_pointer_get("PUBLIC", alice), last);
  BaseRecord r;
  ASSERT_EQ(db_read(kEmailStore, 1, r), 0);
  EXPECT_TRUE(r.flags & kRecordRead);
  ASSERT_EQ(db_read(kEmailStore, 2, r), 0);
  EXPECT_EQ(r.title, "Later mail");
  EXPECT_FALSE(r.flags & kRecordRead);
  discard_qwk_packet(b);
  EXPECT_FALSE(is_directory(b.work_folder));

  QwkBuild again = build(user(alice), false);
  EXPECT_EQ(again.count, 1);  // only the later mail
}

TEST_F(PacketBuild, SelectionLimitsAndUniqueFolders) {
  db_pointer_set("ANON", alice, kPointerExcluded);
  conf_.Bases[kPrivate].QWK = 0;
  conf_.QWKLimit = 2;
  publish();
  for (int i = 0; i < 3; ++i) post(kPublic, bob, "Bob", "M" + std::to_string(i), "x\r\n");
  post(kAnon, bob, "Bob", "Hidden", "x\r\n");
  QwkBuild a = build(user(alice), false);
  QwkBuild b = build(user(alice), false);
  EXPECT_NE(a.work_folder, b.work_folder);
  EXPECT_EQ(a.count, 2);
  EXPECT_TRUE(a.limit_reached);
  EXPECT_EQ(a.pointers[kPublic], 2);
  EXPECT_EQ(a.pointers[kAnon], -1);
  const std::string control = unzip(a.packet_path)["CONTROL.DAT"];
  EXPECT_EQ(control.find("Private"), std::string::npos);
  EXPECT_EQ(control.find("Whispers"), std::string::npos);
  EXPECT_EQ(qwk_message_limit(true), 20);
  conf_.QWKLimit = 0;
  publish();
  EXPECT_EQ(qwk_message_limit(false), 500);
  EXPECT_EQ(qwk_message_limit(true), 10000);

  // Nothing new: no packet file, but the conference is still listed (pointers only).
  db_pointer_set("PUBLIC", alice, 3);
  QwkBuild none = build(user(alice), false);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.packet_path.empty());
  EXPECT_EQ(none.pointers[kPublic], 3);
}

TEST_F(PacketBuild, NodePacketIdsOriginsAndHeaders) {
  UserRecord node = user(carol);
  node.qwk_node = 1;
  const uint32_t first = post(kPublic, bob, "Bob", "Hello net", "\0031Red text\r\n");
  BaseRecord r;
  r.title = "Re: Hello net";
  r.from_name = "Bob";
  r.reply_to = first;
  r.posted = 1700000100;
  db_append("PUBLIC", r, "reply\r\n");
  post(kPublic, 0, "Far", "From Carol's net", "x\r\n", 0, 0, "All", "carol", "<5@far>");
  post(-1, bob, "Bob", "Mail", "x\r\n", kRecordPrivate, carol, "Carol");

  QwkBuild b = build(node, true);
  ASSERT_EQ(b.count, 2);  // no email, nothing back to its origin
  auto files = unzip(b.packet_path);
  ASSERT_TRUE(files.count("HEADERS.DAT"));
  auto msgs = read_all(files["MESSAGES.DAT"], files["HEADERS.DAT"], true);
  ASSERT_EQ(msgs.size(), 2u);
  const std::string id1 = "<1.PUBLIC@TESTBBS>";
  EXPECT_EQ(msgs[0].message_id, id1);
  EXPECT_EQ(msgs[0].text, "\x03" "1Red text\x03" "0\r\n");  // the reset ends the last line
  EXPECT_EQ(msgs[1].in_reply_to, id1);
  EXPECT_EQ(msgs[1].written, 1700000100);  // WhenWritten with the real offset reads back
  EXPECT_NE(files["HEADERS.DAT"].find("[80]\r\nUtf8: false\r\n"), std::string::npos);
  ASSERT_EQ(db_read("PUBLIC", 1, r), 0);
  EXPECT_EQ(r.message_id, id1);  // stored for the next time

  const LocalParts t = local_parts(1700000100);
  const int64_t off = t.utc_offset < 0 ? -t.utc_offset : t.utc_offset;
  const std::string zone = format("%c%02d%02d", t.utc_offset < 0 ? '-' : '+', static_cast<int>(off / 3600),
                                  static_cast<int>(off % 3600 / 60));
  EXPECT_NE(files["HEADERS.DAT"].find(zone + "\r\n"), std::string::npos);

  // Another node gets the message from Carol's net, with its id unchanged.
  UserRecord other = user(bob);
  QwkBuild b2 = build(other, true);
  auto msgs2 = read_all(unzip(b2.packet_path)["MESSAGES.DAT"], unzip(b2.packet_path)["HEADERS.DAT"]);
  ASSERT_EQ(msgs2.size(), 3u);
  EXPECT_EQ(msgs2[0].message_id, id1);
  EXPECT_EQ(msgs2[2].message_id, "<5@far>");
}

}  // namespace
}  // namespace tarq::qwk_test
