#include <gtest/gtest.h>

#include "core/util/dates.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "qwk_fixture.h"

namespace tarq::qwk_test {
namespace {

TEST(QwkText, PacketTextTranslation) {
  struct Case {
    std::string body;
    bool node;
    std::string want;
  };
  const std::string E = "\xE3";
  const Case cases[] = {
      {"one\r\ntwo\r\n", false, "one" + E + "two" + E},
      {"", false, E},
      {"\r\n\r\n", false, E},
      {"a\xE3z\r\n", false, "apz" + E},                         // 227 in the text
      {"\0031red\0030 plain", false, "red plain" + E},         // heart codes dropped
      {"\003!x", false, "x" + E},                                // Ctrl-C with any byte goes
      {"end\003", false, "end\003" + E},                         // a final Ctrl-C stays
      {"\0031hi\r\n", true, "\x01h\x01" "chi\x01n" + E},            // node: colour sequence + ^n
      {"\003C", true, "\x01h\x01w\x01" "1\x01n" + E},
  };
  for (const Case& c : cases) EXPECT_EQ(qwk_packet_text(c.body, c.node), c.want) << c.body;
  EXPECT_EQ(qwk_packet_text("x\r\n", false, "tag"), "x" + E + "tag" + E);
}

TEST(QwkText, HeaderLayout) {
  QwkHeader h;
  h.status = '+';
  h.number = 1234;
  h.posted = unix_from_local(2024, 3, 5, 7, 9, 0);
  h.to = std::string("To\x01name");
  h.from = "A very long name that goes past twenty-five";
  h.subject = "Subject";
  h.reply_to = 77;
  h.blocks = 3;
  h.conference = 0x0102;
  h.logical = 0x0304;
  const std::string b = encode_qwk_header(h);
  ASSERT_EQ(b.size(), 128u);
  EXPECT_EQ(b.substr(0, 8), "+1234   ");
  EXPECT_EQ(b.substr(8, 13), "03-05-2407:09");
  EXPECT_EQ(b.substr(21, 25), "To name                  ");
  EXPECT_EQ(b.substr(46, 25), "A very long name that goe");
  EXPECT_EQ(b.substr(96, 12), std::string(12, ' '));
  EXPECT_EQ(b.substr(108, 8), "77      ");
  EXPECT_EQ(b.substr(116, 6), "3     ");
  EXPECT_EQ(static_cast<unsigned char>(b[122]), 0xE1);
  EXPECT_EQ(b.substr(123, 5), std::string("\x02\x01\x04\x03 ", 5));
}

std::string one_message(const std::string& text_bytes, int conference = 2, uint32_t number = 1,
                        const std::string& subject = "Short") {
  std::string out = qwk_blank_field("x", kQwkBlock);
  QwkHeader h;
  h.number = number;
  h.posted = unix_from_local(2024, 3, 5, 7, 9, 0);
  h.to = "Bob";
  h.from = "Alice";
  h.subject = subject;
  h.conference = static_cast<uint16_t>(conference);
  h.blocks = static_cast<uint32_t>(1 + (text_bytes.size() + 127) / 128);
  out += encode_qwk_header(h) + text_bytes + std::string((128 - text_bytes.size() % 128) % 128, ' ');
  return out;
}

TEST(QwkReader, KludgesLongHeadersAndColours) {
  const std::string E = "\xE3";
  struct Case {
    std::string text;
    bool colours;
    std::string want_text;
    std::string want_id, want_reply, want_subject;
  };
  const Case cases[] = {
      {"@MSGID: <1@x>" + E + "@REPLY: <0@x>" + E + "@TZ: 1" + E + "Body" + E, false, "Body\r\n", "<1@x>", "<0@x>",
       "Short"},
      {"Body @MSGID: <1@x>" + E, false, "Body @MSGID: <1@x>\r\n", "", "", "Short"},  // mid-line is text
      {"Subject: A subject much longer than twenty-five" + E + "Text" + E, false, "Text\r\n", "", "",
       "A subject much longer than twenty-five"},
      {"\x01hRed\x01n \x01" "cX" + E, true, "Red\x03" "0 \x03" "9X\r\n", "", "", "Short"},
      {"\x01hRed\x01q" + E, false, "Red\r\n", "", "", "Short"},
      {"a\rb\x03" "c\n\ntrail   " + E + E, false, "abc\r\n\r\ntrail\r\n", "", "", "Short"},
  };
  for (const Case& c : cases) {
    auto got = QwkBoard::read_all(one_message(c.text), "", c.colours);
    ASSERT_EQ(got.size(), 1u) << c.text;
    EXPECT_EQ(got[0].text, c.want_text) << c.text;
    EXPECT_EQ(got[0].message_id, c.want_id);
    EXPECT_EQ(got[0].in_reply_to, c.want_reply);
    EXPECT_EQ(got[0].subject, c.want_subject);
  }
}

TEST(QwkReader, HeadersDatOverridesAndIsCleaned) {
  const std::string E = "\xE3";
  const std::string data = one_message("To: Someone" + E + "Text" + E);
  const std::string headers =
      "[80]\r\nSubject: Long \x1b[31msubject\x07 from headers\r\nFrom:  Carol  \r\n"
      "Message-ID: <9@hub>\r\nWhenWritten: 20240305120000+0200\r\n\r\n";
  auto got = QwkBoard::read_all(data, headers);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subject, "Long  [31msubject  from headers");
  EXPECT_EQ(got[0].from, "Carol");
  EXPECT_EQ(got[0].message_id, "<9@hub>");
  EXPECT_EQ(got[0].text, "To: Someone\r\nText\r\n");  // long-header lines stay with HEADERS.DAT
  EXPECT_EQ(got[0].written, unix_from_utc(2024, 3, 5, 10, 0, 0));  // the writer's offset honoured
  EXPECT_EQ(parse_when_written("20240305120000"), unix_from_local(2024, 3, 5, 12, 0, 0));
  EXPECT_EQ(parse_when_written("2024030512"), 0);
}

TEST(QwkReader, ConferenceInNumberFieldAndBadHeaders) {
  auto rep = QwkBoard::read_all(one_message("x", 0, 7), "", false, QwkMode::kRep);
  ASSERT_EQ(rep.size(), 1u);
  EXPECT_EQ(rep[0].conference, 7);
  EXPECT_EQ(QwkBoard::read_all(one_message("x", 0, 7))[0].conference, 0);

  std::string two = one_message("first") + one_message("second").substr(128);
  std::string bad = two;
  bad.replace(384 + 116, 6, "0     ");  // the second header's block count
  EXPECT_EQ(QwkBoard::read_all(two).size(), 2u);
  EXPECT_EQ(QwkBoard::read_all(bad).size(), 1u);
  std::string beyond = two;
  beyond.replace(384 + 116, 6, "999999");
  EXPECT_EQ(QwkBoard::read_all(beyond).size(), 1u);
  EXPECT_TRUE(QwkBoard::read_all(two.substr(0, 200)).empty());

  auto big = QwkBoard::read_all(one_message(std::string(kQwkMessageMaxBytes + 200, 'x')));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_TRUE(big[0].too_large);
}

TEST(QwkReader, HashByIdOrByContent) {
  QwkMessage a, b;
  a.from = b.from = "Alice";
  a.subject = b.subject = "Hi";
  a.text = std::string(200, 'x') + "tail one";
  b.text = std::string(200, 'x') + "tail two";
  EXPECT_EQ(qwk_message_hash(a), qwk_message_hash(b));  // same first 200 bytes
  EXPECT_EQ(qwk_message_hash(a) & 1u, 1u);
  a.message_id = "<1@x>";
  EXPECT_EQ(qwk_message_hash(a), fnv1a("<1@x>"));
  EXPECT_EQ(fnv1a("a"), 0xe40c292cu);
}

}  // namespace
}  // namespace tarq::qwk_test
