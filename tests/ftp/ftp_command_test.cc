#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/ftp_command.h"

namespace tarq {
namespace {

std::vector<FtpLineReader::Line> lines_of(FtpLineReader& reader, const std::string& bytes) {
  reader.feed(bytes);
  std::vector<FtpLineReader::Line> out;
  while (auto line = reader.next()) out.push_back(*line);
  return out;
}

TEST(FtpCommandParse, VerbAndArgument) {
  struct Case {
    const char* line;
    const char* verb;
    const char* argument;
    FtpVerb known;
  };
  const Case cases[] = {
      {"USER Ada Quill", "USER", "Ada Quill", FtpVerb::kUser},
      {"user   ada  \t ", "USER", "ada", FtpVerb::kUser},
      {"PASS", "PASS", "", FtpVerb::kPass},
      {"xpwd", "XPWD", "", FtpVerb::kPwd},
      {"retr  /TARQ.QWK", "RETR", "/TARQ.QWK", FtpVerb::kRetr},
      {"STOR my reply.rep  ", "STOR", "my reply.rep", FtpVerb::kStor},
      {"SITE CHMOD 777 x", "SITE", "CHMOD 777 x", FtpVerb::kUnknown},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ arg", "ABCDEFGHIJKLMNO", "arg", FtpVerb::kUnknown},
      {"", "", "", FtpVerb::kUnknown},
      {"   NOOP", "", "NOOP", FtpVerb::kUnknown},
  };
  for (const Case& c : cases) {
    const FtpCommand cmd = parse_ftp_command(c.line);
    EXPECT_EQ(cmd.verb, c.verb) << c.line;
    EXPECT_EQ(cmd.argument, c.argument) << c.line;
    EXPECT_EQ(cmd.known, c.known) << c.line;
  }
  EXPECT_TRUE(ftp_verb_before_login(FtpVerb::kFeat));
  EXPECT_TRUE(ftp_verb_before_login(FtpVerb::kQuit));
  EXPECT_FALSE(ftp_verb_before_login(FtpVerb::kRetr));
  EXPECT_FALSE(ftp_verb_before_login(FtpVerb::kUnknown));
}

TEST(FtpCommandParse, LinesSplitOnLineFeedsAcrossFeeds) {
  FtpLineReader reader;
  auto got = lines_of(reader, "USER a\r\nPA");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "USER a");
  got = lines_of(reader, "SS b\nNOOP\r");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "PASS b");
  got = lines_of(reader, "\n\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "NOOP");
  EXPECT_EQ(got[1].text, "");
}

TEST(FtpCommandParse, OverlongLinesAreRefusedWholeAndTheNextLineIsClean) {
  FtpLineReader reader;
  const std::string at_limit(kFtpLineMax, 'a');
  auto got = lines_of(reader, at_limit + "\r\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].too_long);
  EXPECT_EQ(got[0].text, at_limit);

  // A megabyte without a line feed, fed in pieces, then the rest of the line.
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(lines_of(reader, std::string(4096, 'x')).empty());
  got = lines_of(reader, "tail\nNOOP\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].too_long);
  EXPECT_TRUE(got[0].text.empty());
  EXPECT_FALSE(got[1].too_long);
  EXPECT_EQ(got[1].text, "NOOP");
}

TEST(FtpCommandParse, PortArguments) {
  struct Case {
    const char* argument;
    bool ok;
    const char* address;
    int port;
  };
  const Case cases[] = {
      {"127,0,0,1,4,1", true, "127.0.0.1", 1025},
      {" 10, 1,2,3 ,255,255", true, "10.1.2.3", 65535},
      {"127,0,0,1,3,255", true, "127.0.0.1", 1023},
      {"127,0,0,1,4", false, "", 0},
      {"127,0,0,1,4,1,9", false, "", 0},
      {"256,0,0,1,4,1", false, "", 0},
      {"127,0,0,-1,4,1", false, "", 0},
      {"127,0,0,1,4,", false, "", 0},
      {"a,b,c,d,e,f", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto got = parse_ftp_port(c.argument);
    ASSERT_EQ(got.has_value(), c.ok) << c.argument;
    if (!c.ok) continue;
    EXPECT_EQ(got->address, c.address) << c.argument;
    EXPECT_EQ(got->port, c.port) << c.argument;
  }
}

TEST(FtpCommandParse, NamesAndReplies) {
  EXPECT_TRUE(ftp_names_file("tarq.qwk", "TARQ.QWK"));
  EXPECT_TRUE(ftp_names_file("/pub/TARQ.QWK", "TARQ.QWK"));
  EXPECT_TRUE(ftp_names_file("..\\TARQ.qwk", "TARQ.QWK"));
  EXPECT_FALSE(ftp_names_file("TARQ.QWK/", "TARQ.QWK"));
  EXPECT_FALSE(ftp_names_file("TARQ.QWK.ZIP", "TARQ.QWK"));

  EXPECT_TRUE(ftp_is_rep_name("anything.rep"));
  EXPECT_TRUE(ftp_is_rep_name("x.y.REP"));
  EXPECT_FALSE(ftp_is_rep_name("REPLY.ZIP"));
  EXPECT_FALSE(ftp_is_rep_name("REP"));
  EXPECT_FALSE(ftp_is_rep_name("x.rep.zip"));

  EXPECT_EQ(ftp_pasv_reply("192.168.1.20", 50000), "227 Entering Passive Mode (192,168,1,20,195,80)");
  EXPECT_EQ(ftp_pasv_reply("::1", 50000), "");
  EXPECT_EQ(ftp_pasv_reply("1.2.3", 50000), "");
  EXPECT_EQ(ftp_epsv_reply(40123), "229 Entering Extended Passive Mode (|||40123|)");
  EXPECT_EQ(ftp_list_line("TARQ.QWK", 0), "-rw-r--r--   1 bbs      bbs             0 Jan  1 00:00 TARQ.QWK");
  EXPECT_EQ(ftp_list_line("TARQ.QWK", 123456789), "-rw-r--r--   1 bbs      bbs      123456789 Jan  1 00:00 TARQ.QWK");
}

}  // namespace
}  // namespace tarq
