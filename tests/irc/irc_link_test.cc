#include "irc/irc_link.h"

#include <gtest/gtest.h>

#include "irc/irc_line.h"
#include "irc/irc_names.h"

namespace tarq {
namespace {

TEST(IrcLine, SplitsPrefixCommandParametersAndTrailingText) {
  struct Case {
    const char* line;
    bool parsed;
    const char* sender;
    const char* command;
    const char* params;
    const char* trailing;
  };
  const Case cases[] = {
      {":ann!a@host PRIVMSG #x :hi there", true, "ann", "PRIVMSG", "#x", "hi there"},
      {"PING :irc.example", true, "", "PING", ":irc.example", "irc.example"},
      {"PING", true, "", "PING", "", ""},
      {":srv 001 bob :Welcome", true, "srv", "001", "bob", "Welcome"},
      {":srv 433 * bob :Nickname already in use", true, "srv", "433", "* bob", "Nickname already in use"},
      {":a!b@c JOIN #room", true, "a", "JOIN", "#room", "#room"},
      {":a!b@c NICK :newname", true, "a", "NICK", ":newname", "newname"},
      {":nospace", false, "", "", "", ""},
      {":a CMD p :t :with colon", true, "a", "CMD", "p", "t :with colon"},
  };
  for (const Case& c : cases) {
    std::optional<IrcLine> l = parse_irc_line(c.line);
    ASSERT_EQ(l.has_value(), c.parsed) << c.line;
    if (!l) continue;
    EXPECT_EQ(l->sender, c.sender) << c.line;
    EXPECT_EQ(l->command, c.command) << c.line;
    EXPECT_EQ(l->params, c.params) << c.line;
    EXPECT_EQ(l->trailing, c.trailing) << c.line;
  }
  EXPECT_EQ(parse_irc_line(":" + std::string(100, 's') + " X")->sender.size(), kIrcSenderMax);
}

TEST(IrcLine, ServerTextNeverReachesTheScreenAsControls) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"colour with background", "\x03" "04,12red\x03 plain", "red plain"},
      {"colour that would read as a heart code", "\x03" "5five", "five"},
      {"bare colour reset", "a\x03" "b", "ab"},
      {"hex colour", "\x04" "ff00aa,000000x", "x"},
      {"bold italic underline reverse reset", "\x02" "b\x1d" "i\x1f" "u\x16" "r\x0f" "o", "biuro"},
      {"escape sequences lose their ESC", "\x1b[2J\x1b]0;t\x07x", "[2J]0;tx"},
      {"CR, LF and DEL", "a\rb\nc\x7f", "abc"},
      {"UTF-8 to CP437", "caf\xc3\xa9", "caf\x82"},
      {"C1 control as UTF-8", "\xc2\x9b" "31m", "?31m"},
      {"raw C1 byte", "\x9b" "31m", "?31m"},
      {"character CP437 lacks", "\xe2\x82\xac", "?"},
      {"code point of a control glyph", "\xe2\x98\xba", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(irc_screen_text(c.in), c.out) << c.what;
  EXPECT_EQ(irc_screen_text(std::string(900, 'x')).size(), 512u);
}

TEST(IrcNames, ProposedNicknames) {
  EXPECT_EQ(propose_nickname("J. Smith!"), "JSmith");
  EXPECT_EQ(propose_nickname("!!! ..."), "tarquser");
  EXPECT_EQ(propose_nickname("abcdefghijklmnopqrst"), "abcdefghijklmno");
  EXPECT_EQ(propose_nickname("[Cool]-{Kid}_"), "[Cool]-{Kid}_");
}

TEST(IrcNames, RefusedNicknamesGetBoundedValidVariants) {
  struct Case {
    const char* nick;
    int reply;
    int attempt;
    const char* next;
  };
  const Case cases[] = {
      {"bob", 433, 1, "bob_"},
      {"MiraLune", 433, 1, "MiraLune_"},
      {"MiraLune_", 433, 2, "MiraLune2"},
      {"MiraLune2", 433, 2, "MiraLune3"},
      {"abcdefghijkl", 433, 1, "abcdefghi"},
      {"9lives", 432, 1, "lives"},
      {"b@d nick", 432, 1, "bdnick"},
      {"---", 432, 1, "tarquser"},
      {"tarquser", 432, 1, "tarquser_"},
      {"good", 432, 1, "good_"},
  };
  for (const Case& c : cases) {
    const std::string next = next_nickname(c.nick, c.reply, c.attempt);
    EXPECT_EQ(next, c.next) << c.nick;
    EXPECT_TRUE(valid_nickname(next)) << next;
  }
  // However often the server refuses, every name is new, valid and short.
  std::string nick = "abcdefgh";
  for (int attempt = 1; attempt <= kNickAttemptsMax; ++attempt) {
    const std::string next = next_nickname(nick, 433, attempt);
    EXPECT_NE(next, nick);
    EXPECT_TRUE(valid_nickname(next));
    EXPECT_LE(next.size(), kSafeNickLength);
    nick = next;
  }
}

class Link : public ::testing::Test {
 protected:
  IrcReaction line(const std::string& text, int64_t now = 1000) { return irc_handle_line(link, text, now); }
  IrcLink link;
  void SetUp() override {
    link.host = "irc.test";
    link.nickname = "bob";
  }
};

TEST_F(Link, PingIsAnsweredAndTrafficShown) {
  EXPECT_EQ(line("PING :srv.x").send, std::vector<std::string>{"PONG :srv.x"});
  EXPECT_EQ(line(":ann!a@h PRIVMSG #tea :hi all").show, "\0032<ann>\0030 hi all\n");
  EXPECT_EQ(line(":ann!a@h PRIVMSG bob :psst").show, "\0035*ann*\0030 psst\n");
  EXPECT_EQ(line(":ann!a@h PRIVMSG #tea :\001ACTION waves\001").show, "\003B* ann waves\0030\n");
  EXPECT_EQ(line(":srv 372 bob :- motd").show, "\0039 - motd\0030\n");
  EXPECT_EQ(line(":srv 332 bob #tea :The topic").show, "\0031Topic: The topic\0030\n");
  EXPECT_TRUE(line(":srv FOO bar").show.empty());
  // A server's colour codes never become heart codes.
  EXPECT_EQ(line(":ann!a@h PRIVMSG #tea :\x03" "4red").show, "\0032<ann>\0030 red\n");
}

TEST_F(Link, OwnJoinNickAndKickFollowTheServer) {
  line(":bob!b@h JOIN :#tea");
  EXPECT_EQ(link.channel, "#tea");
  line(":BOB!b@h NICK :bobby");
  EXPECT_EQ(link.nickname, "bobby");
  EXPECT_EQ(line(":op!o@h KICK #tea bobby :out").show, "\0036*** op kicked #tea bobby\0030\n");
  EXPECT_EQ(link.channel, "");
}

TEST_F(Link, CtcpVersionIsAnsweredByNoticeAndNoticesNever) {
  IrcReaction r = line(":ann!a@h PRIVMSG bob :\001VERSION\001");
  EXPECT_EQ(r.send, std::vector<std::string>{"NOTICE ann :\001VERSION Tarquell 1.1\001"});
  EXPECT_TRUE(r.show.empty());
  EXPECT_TRUE(line(":eve!e@h NOTICE bob :\001VERSION\001", 2000).send.empty());
  EXPECT_TRUE(line(":eve!e@h PRIVMSG bob :\001PING 1\001", 2000).send.empty());
  // A flood of requests from one sender gets one answer per interval.
  EXPECT_TRUE(line(":ann!a@h PRIVMSG bob :\001VERSION\001", 1001).send.empty());
  EXPECT_EQ(line(":ann!a@h PRIVMSG bob :\001VERSION\001", 1000 + kVersionReplyEvery + 1).send.size(), 1u);
}

TEST_F(Link, BusyBotAnswersEachSenderOncePerMinuteAndNeverANotice) {
  link.busy_bot = true;
  EXPECT_EQ(line(":ann!a@h PRIVMSG bob :one", 1000).send,
            std::vector<std::string>{"NOTICE ann :I'm away from my keyboard right now, back soon."});
  EXPECT_TRUE(line(":ann!a@h PRIVMSG bob :two", 1030).send.empty());
  EXPECT_EQ(line(":cal!c@h PRIVMSG bob :hi", 1031).send.size(), 1u);  // another target
  EXPECT_EQ(line(":ann!a@h PRIVMSG bob :three", 1061).send.size(), 1u);
  EXPECT_TRUE(line(":dee!d@h NOTICE bob :hello", 2000).send.empty());
  EXPECT_TRUE(line(":ann!a@h PRIVMSG #tea :in channel", 3000).send.empty());
}

TEST_F(Link, WelcomeAndAutoOpRobotsArePacedPerNickname) {
  line(":bob!b@h JOIN #tea");
  link.welcome_bot = true;
  link.auto_op_bot = true;
  link.auto_ops = {"Ann"};
  EXPECT_EQ(line(":ann!a@h JOIN #tea", 1000).send,
            (std::vector<std::string>{"PRIVMSG #tea :Welcome to #tea, ann!", "MODE #tea +o ann"}));
  EXPECT_TRUE(line(":ann!a@h JOIN #tea", 1005).send.empty());
  EXPECT_EQ(line(":ann!a@h JOIN #tea", 1011).send, std::vector<std::string>{"MODE #tea +o ann"});
  EXPECT_EQ(line(":cal!c@h JOIN #tea", 1012).send, std::vector<std::string>{"PRIVMSG #tea :Welcome to #tea, cal!"});
  EXPECT_TRUE(line(":dee!d@h JOIN #other", 1013).send.empty());
}

TEST_F(Link, RefusedNicknamesAreRetriedAFewTimesThenGivenUp) {
  IrcReaction r = line(":srv 433 * bob :in use");
  EXPECT_EQ(r.send, std::vector<std::string>{"NICK bob_"});
  EXPECT_EQ(link.nickname, "bob_");
  for (int i = 2; i <= kNickAttemptsMax; ++i) EXPECT_EQ(line(":srv 433 * x :in use").send.size(), 1u);
  r = line(":srv 433 * x :in use");
  EXPECT_TRUE(r.give_up);
  EXPECT_TRUE(r.send.empty());
  // Once registered, a refusal is only shown.
  IrcLink other;
  other.nickname = "amy";
  irc_handle_line(other, ":srv 001 amy2 :Welcome", 0);
  EXPECT_EQ(other.nickname, "amy2");
  EXPECT_TRUE(irc_handle_line(other, ":srv 433 amy2 amy :in use", 0).send.empty());
}

TEST(IrcText, WireLinesWelcomeServerListAndWords) {
  EXPECT_EQ(irc_wire_line("PRIVMSG #x :a\r\nQUIT"), "PRIVMSG #x :aQUIT\r\n");
  EXPECT_EQ(irc_wire_line(std::string(700, 'x')).size(), kIrcWireMax + 2);
  EXPECT_EQ(irc_text_from_cp437("\001ACTION caf\x82\001"), "\001ACTION caf\xc3\xa9\001");

  EXPECT_EQ(expand_welcome("Hi %s on %c, 100%!", "ann", "#tea"), "Hi ann on #tea, 100%!");
  EXPECT_EQ(expand_welcome(std::string(189, 'x') + "%s%s", std::string(50, 'n'), "#c").size(), kIrcWelcomeMax);

  const std::vector<IrcServerEntry> list = parse_server_list(
      "; comment\r\n\r\nirc.one\r\n  irc.two 7000 14\r\nbad.port 0\r\nirc.three 6697 1 extra\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].host, "irc.one");
  EXPECT_EQ(list[0].port, 6667);
  EXPECT_EQ(list[0].flags, 0);
  EXPECT_EQ(list[1].port, 7000);
  EXPECT_EQ(list[1].flags, 14);
  EXPECT_EQ(list[2].host, "irc.three");
  std::string many;
  for (int i = 0; i < 150; ++i) many += "h" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_server_list(many).size(), kIrcServersMax);

  const std::vector<std::string> words = parse_word_list("  darn \r\n\r\nheck\n");
  EXPECT_EQ(words, (std::vector<std::string>{"darn", "heck"}));
  EXPECT_EQ(profane_word("Darned thing", words).value_or(""), "darn");
  EXPECT_FALSE(profane_word("fine words", words));
}

}  // namespace
}  // namespace tarq
