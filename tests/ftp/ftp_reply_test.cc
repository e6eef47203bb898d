#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/ftp_reply.h"

namespace tarq::ftp_reply_test {

std::vector<FtpReply> replies_of(const std::string& bytes) {
  FtpReplyReader reader;
  std::vector<FtpReply> out;
  for (char b : bytes)
    if (auto r = reader.feed(b)) out.push_back(*r);
  return out;
}

TEST(FtpReplyReader, AssemblesRepliesFromControlBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<int, std::string>> want;
  };
  const Case cases[] = {
      {"multi-line greeting: the closing line is the reply",
       "220-Welcome to the hub\r\n220-second line\r\n  indented text\r\n220 Ready\r\n", {{220, "220 Ready"}}},
      {"inner lines with other codes and a closing look-alike are skipped",
       "211-Features:\r\n 500 not this\r\n211-more\r\n212 other code\r\n211 End\r\n", {{211, "211 End"}}},
      {"LF alone ends a line, CR is dropped anywhere", "230 Lo\rgged in\n331 Password\r\n",
       {{230, "230 Logged in"}, {331, "331 Password"}}},
      {"lines without three digits are skipped", "hello\r\n22 short\r\n2x0 bad\r\n250 OK\r\n", {{250, "250 OK"}}},
      {"a bare code is a reply", "200\r\n", {{200, "200"}}},
      {"no line end yet: no reply", "220 Ready", {}},
      {"a code followed by neither blank nor dash is a reply", "226Done\r\n", {{226, "226Done"}}},
  };
  for (const Case& c : cases) {
    std::vector<FtpReply> got = replies_of(c.bytes);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.want[i].first) << c.what;
      EXPECT_EQ(got[i].text, c.want[i].second) << c.what;
    }
  }
}

TEST(FtpReplyReader, KeepsTheStartOfAnOverlongLine) {
  const std::string line = "550 " + std::string(3000, 'x');
  std::vector<FtpReply> got = replies_of(line + "\r\n250 next\r\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 550);
  EXPECT_EQ(got[0].text, line.substr(0, kFtpReplyTextMax));
  EXPECT_EQ(got[1].text, "250 next");
}

TEST(FtpReplyReader, ResetForgetsAnOpenMultiLineReply) {
  FtpReplyReader reader;
  for (char b : std::string("220-partial\r\n")) EXPECT_FALSE(reader.feed(b));
  reader.reset();
  std::optional<FtpReply> r;
  for (char b : std::string("331 next\r\n")) r = reader.feed(b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, 331);
}

TEST(FtpPassive, ExtendedPassivePorts) {
  struct Case {
    const char* text;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"229 Entering Extended Passive Mode (|||50123|)", 50123},
      {"229 ok (|||21|) trailing", 21},
      {"229 Entering Extended Passive Mode (|||0|)", std::nullopt},
      {"229 Entering Extended Passive Mode (|||70000|)", std::nullopt},
      {"229 Entering Extended Passive Mode (|||123)", std::nullopt},
      {"229 Entering Extended Passive Mode (|1|127.0.0.1|123|)", std::nullopt},
      {"229 no port", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_epsv_port(c.text), c.port) << c.text;
}

TEST(FtpPassive, PassiveAddresses) {
  struct Case {
    const char* text;
    bool parses;
    std::string host;
    int port;
    bool private_host;
  };
  const Case cases[] = {
      {"227 Entering Passive Mode (192,168,1,5,195,80).", true, "192.168.1.5", 195 * 256 + 80, true},
      {"227 Entering Passive Mode ( 10, 0, 0, 1 , 4 , 1 )", true, "10.0.0.1", 1025, true},
      {"227 (127,0,0,1,0,21)", true, "127.0.0.1", 21, true},
      {"227 (172,16,0,1,1,1)", true, "172.16.0.1", 257, true},
      {"227 (172,31,255,255,1,1)", true, "172.31.255.255", 257, true},
      {"227 (172,32,0,1,1,1)", true, "172.32.0.1", 257, false},
      {"227 (203,0,113,9,200,10)", true, "203.0.113.9", 200 * 256 + 10, false},
      {"227 (0,0,0,0,1,1)", true, "0.0.0.0", 257, true},
      {"227 (256,0,0,1,1,1)", false, "", 0, false},
      {"227 (1,2,3,4,5)", false, "", 0, false},
      {"227 (1,2,3,4,0,0)", false, "", 0, false},
      {"227 1,2,3,4,5,6", false, "", 0, false},
      {"227 (1,2,3,4,5,-6)", false, "", 0, false},
  };
  for (const Case& c : cases) {
    std::optional<FtpPassiveAddress> a = parse_pasv_reply(c.text);
    ASSERT_EQ(a.has_value(), c.parses) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->host_text(), c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
    EXPECT_EQ(a->private_host(), c.private_host) << c.text;
  }
}

TEST(FtpPassive, PortArguments) {
  EXPECT_EQ(ftp_port_argument("127.0.0.1", 50123), "127,0,0,1,195,203");
  EXPECT_EQ(ftp_port_argument("10.1.2.3", 21), "10,1,2,3,0,21");
  for (const char* bad : {"::1", "127.0.0", "127.0.0.1.5", "300.0.0.1", "", "a.b.c.d"})
    EXPECT_FALSE(ftp_port_argument(bad, 1000)) << bad;
  EXPECT_FALSE(ftp_port_argument("127.0.0.1", 0));
}

}  // namespace tarq::ftp_reply_test
