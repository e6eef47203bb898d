#include "session/output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "loopback_pair.h"
#include "session/telnet_out.h"

namespace tarq {
namespace {

using testing_support::make_loopback_pair;
using testing_support::read_available;
using testing_support::read_exact;

// A telnet session on a loopback socket with known heart colours.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config conf;
    config_set_defaults(conf);
    conf.HeartCodes[0] = HeartColor{0, 7, 0};
    conf.HeartCodes[1] = HeartColor{1, 3, 4};
    conf.HeartCodes[35] = HeartColor{1, 6, 1};
    config_publish(conf);
    pair_ = make_loopback_pair();
    ASSERT_TRUE(pair_.server.valid() && pair_.client.valid());
    ctx_ = std::make_unique<Context>();
    context_init(*ctx_, 7);
    ctx_->socket = pair_.server.get();
  }
  // What the caller received after a flush.
  std::string sent() {
    flush_output(*ctx_);
    return read_available(pair_.client.get());
  }
  testing_support::LoopbackPair pair_;
  std::unique_ptr<Context> ctx_;
};

struct TextCase {
  const char* name;
  std::string text;
  int ansi;
  int binary;
  std::string wire;
};

TEST_F(OutputTest, TextConversionsOnTelnet) {
  const std::string ff_ansi = "\33[2J\33[H";
  const TextCase cases[] = {
      {"bare LF gets CR", "A\nB", 0, 0, "A\r\nB"},
      {"CR LF unchanged, no NUL", "A\r\nB", 0, 0, "A\r\nB"},
      {"leading LF", "\nX", 0, 0, "\r\nX"},
      {"lone CR before binary", "A\rB", 0, 0, std::string("A\r\0B", 4)},
      {"lone CR in binary", "A\rB", 0, 1, "A\rB"},
      {"255 doubled", "a\xff" "b", 0, 1, "a\xff\xff" "b"},
      {"heart z is colour 35", "\003zX", 1, 1, "\033[0;1;36;41mX"},
      {"heart 1", "\0031X", 1, 1, "\033[0;1;33;44mX"},
      {"heart with bad char drops both", "a\003!b", 1, 1, "ab"},
      {"heart without ANSI is dropped", "a\003zb", 0, 1, "ab"},
      {"heart at the end ends output", "ab\003", 1, 1, "ab"},
      {"NUL ends the text", std::string("ab\0cd", 5), 0, 1, "ab"},
      {"form feed with ANSI", "a\fb", 1, 1, "a" + ff_ansi + "b"},
      {"form feed without ANSI", "a\fb", 0, 1, "a\fb"},
  };
  for (const TextCase& tc : cases) {
    context_init(*ctx_, 7);
    ctx_->socket = pair_.server.get();
    ctx_->terminal.ansi = tc.ansi;
    ctx_->telnet.output_binary = tc.binary;
    EXPECT_EQ(put_text(*ctx_, tc.text), 0) << tc.name;
    EXPECT_EQ(sent(), tc.wire) << tc.name;
  }
}

TEST_F(OutputTest, PagePauseStopsLongText) {
  struct Case {
    const char* name;
    int page_length;
    const char* answer;  // typed before the text is printed
    int expect_result;
    int expect_lines;  // line breaks that reached the caller
  };
  const Case cases[] = {
      {"Q at the pause stops the rest", 24, "q", 1, 23},
      {"N runs on without pauses", 24, "n", 0, 30},
      {"no page length, no pause", 0, "", 0, 30},
  };
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "row " + std::to_string(i) + "\n";
  for (const Case& tc : cases) {
    context_init(*ctx_, 7);
    ctx_->socket = pair_.server.get();
    ctx_->telnet.output_binary = 1;
    ctx_->user.page_length = tc.page_length;
    ctx_->user.security_level = 10;
    ctx_->user.daily_minutes = 60;
    mark_logged_on(*ctx_);
    ctx_->times.last_input_ms = monotonic_ms();  // as the session driver starts it
    if (*tc.answer) socket_send_all(pair_.client.get(), tc.answer, 1);
    EXPECT_EQ(put_text(*ctx_, text) != 0, tc.expect_result != 0) << tc.name;
    std::string wire = sent();
    size_t rows = 0;
    for (size_t at = 0; (at = wire.find("row ", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, static_cast<size_t>(tc.expect_lines)) << tc.name;
    EXPECT_EQ(wire.find("row 24") == std::string::npos, tc.expect_lines < 24) << tc.name;
  }
  ctx_->logged_on = 0;
}

TEST_F(OutputTest, ColumnAndLineCounting) {
  put_text(*ctx_, "abc\bd");
  EXPECT_EQ(ctx_->output.column, 3);
  put_text(*ctx_, "\x01\x02");  // control bytes do not move the column
  EXPECT_EQ(ctx_->output.column, 3);
  put_text(*ctx_, "\n\nxy\r");
  EXPECT_EQ(ctx_->output.line_count, 2);
  EXPECT_EQ(ctx_->output.column, 0);
  put_text(*ctx_, "zz\f");
  EXPECT_EQ(ctx_->output.line_count, 0);
  EXPECT_EQ(ctx_->output.column, 0);
  put_text(*ctx_, "\b\b");
  EXPECT_EQ(ctx_->output.column, 0);
}

TEST_F(OutputTest, CarriageReturnRuleLooksOnlyWithinOneCall) {
  put_bytes(*ctx_, "\r\n");
  put_bytes(*ctx_, "\r");
  put_bytes(*ctx_, "\n");
  EXPECT_EQ(sent(), std::string("\r\n\r\0\n", 5));
  telnet_startup(*ctx_);
  EXPECT_EQ(ctx_->telnet.output_binary, 1);
  read_available(pair_.client.get());
  put_bytes(*ctx_, "\r");
  EXPECT_EQ(sent(), "\r");
}

TEST_F(OutputTest, ColourSentOnlyWhenItChanges) {
  ctx_->terminal.ansi = 1;
  set_heart_color(*ctx_, 1);
  set_heart_color(*ctx_, 1);
  set_color(*ctx_, 1, 3, 4);  // the same colour given explicitly
  EXPECT_EQ(sent(), "\033[0;1;33;44m");
  ctx_->output.current_color = -1;  // the terminal was reset: send again
  set_heart_color(*ctx_, 1);
  set_heart_color(*ctx_, 99);  // out of range means 0
  EXPECT_EQ(sent(), "\033[0;1;33;44m\033[0;37;40m");
  ctx_->terminal.ansi = 0;
  set_heart_color(*ctx_, 1);
  EXPECT_EQ(sent(), "");
}

TEST_F(OutputTest, ScreenControls) {
  ctx_->terminal.ansi = 1;
  ctx_->output.line_count = 5;
  cls(*ctx_);
  gotoxy(*ctx_, 3, 40);
  clear_eol(*ctx_);
  bell(*ctx_);
  EXPECT_EQ(sent(), "\33[2J\33[H\33[3;40H\33[K\a");
  EXPECT_EQ(ctx_->output.line_count, 0);
  ctx_->terminal.ansi = 0;
  cls(*ctx_);
  gotoxy(*ctx_, 1, 1);
  clear_eol(*ctx_);
  EXPECT_EQ(sent(), "\f");
}

TEST_F(OutputTest, AbortedOutputPrintsNothing) {
  ctx_->output.aborted = 1;
  put_text_unless_aborted(*ctx_, "one");
  put_textf(*ctx_, "%s", "two");
  newline(*ctx_);
  EXPECT_EQ(sent(), "");
  ctx_->output.aborted = 0;
  put_textf(*ctx_, "%d-%s\n", 42, "x");
  EXPECT_EQ(sent(), "42-x\r\n");
}

TEST_F(OutputTest, FormattedTextIsCutNotOverrun) {
  std::string big(10000, 'q');
  put_textf(*ctx_, "%s", big.c_str());
  EXPECT_EQ(ctx_->output.length, 4095);
}

TEST_F(OutputTest, BufferSentInBlocks) {
  put_bytes(*ctx_, std::string(3000, 'a'));
  EXPECT_EQ(ctx_->output.length, 3000);  // small output waits for a flush
  put_bytes(*ctx_, std::string(1200, 'b'));
  EXPECT_EQ(ctx_->output.length, 0);  // above 4096 at the end of a call
  // Escapes never overflow the buffer, even across its end.
  ctx_->telnet.output_binary = 0;
  std::string tricky;
  for (int i = 0; i < 9000; ++i) tricky += (i % 3 == 0) ? '\xff' : (i % 3 == 1 ? '\r' : 'x');
  put_bytes(*ctx_, tricky);
  flush_output(*ctx_);
  std::string got = read_exact(pair_.client.get(), 4200 + 9000 + 3000 + 3000, 3000);
  std::string expect = std::string(3000, 'a') + std::string(1200, 'b');
  for (int i = 0; i < 9000; ++i) {
    if (i % 3 == 0) expect += "\xff\xff";
    else if (i % 3 == 1) expect += std::string("\r\0", 2);
    else expect += 'x';
  }
  EXPECT_EQ(got, expect);
}

TEST_F(OutputTest, OutputAfterTheConnectionDroppedIsDiscarded) {
  pair_.client.reset();
  // Sends fail once the peer is gone (the first may still be accepted).
  for (int i = 0; i < 50 && !ctx_->hung_up; ++i) {
    put_bytes(*ctx_, std::string(5000, 'x'));
  }
  EXPECT_TRUE(ctx_->hung_up);
  EXPECT_EQ(put_text(*ctx_, "more\n"), 0);
  flush_output(*ctx_);
  EXPECT_EQ(ctx_->output.length, 0);
}

TEST_F(OutputTest, LocalSessionSkipsTelnetRules) {
  // No socket and local: bytes stay as given in the buffer until the flush.
  ctx_->local = 1;
  ctx_->socket = -1;
  put_bytes(*ctx_, "\xff\r");
  ASSERT_EQ(ctx_->output.length, 2);
  EXPECT_EQ(ctx_->output.buffer[0], 0xff);
  EXPECT_EQ(ctx_->output.buffer[1], '\r');
  ctx_->output.length = 0;
}

TEST_F(OutputTest, CommandsFollowPendingTextAndSurviveHangUp) {
  put_bytes(*ctx_, "hi");
  telnet_send_command(*ctx_, kTelnetWill, kTelnetEcho);
  EXPECT_EQ(read_available(pair_.client.get()), "hi\xff\xfb\x01");
  ctx_->hung_up = 1;
  ctx_->output.length = 0;
  put_bytes(*ctx_, "lost");
  telnet_send_command(*ctx_, kTelnetDo, kTelnetNaws);
  EXPECT_EQ(read_available(pair_.client.get()), "\xff\xfd\x1f");
}

TEST_F(OutputTest, StartupNegotiationMarksTables) {
  telnet_startup(*ctx_);
  const std::string opening("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x03\xff\xfd\x1f\xff\xfd\x18", 21);
  EXPECT_EQ(read_available(pair_.client.get()), opening);
  const TelnetOptions& t = ctx_->telnet.options;
  EXPECT_TRUE(t.will_sent[kTelnetEcho] && t.will_sent[kTelnetSga] && t.will_sent[kTelnetBinary]);
  EXPECT_TRUE(t.do_sent[kTelnetBinary] && t.do_sent[kTelnetSga] && t.do_sent[kTelnetNaws] && t.do_sent[kTelnetTtype]);
  // Exact option numbers: 88 is not TTYPE (24 + 64) and 65 is not ECHO.
  EXPECT_FALSE(t.do_sent[88]);
  EXPECT_FALSE(t.will_sent[65]);
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// A UTF-8 caller gets text as CP437 glyphs in UTF-8 (0x80-0x9F included, so
// nothing a caller typed acts as a C1 control there); escape sequences, line
// ends and the telnet rules are untouched; bytes that are not text go out as
// they are.
TEST_F(OutputTest, Utf8CallerGetsGlyphsAndBinaryStaysRaw) {
  struct Case {
    const char* name;
    int charset;
    bool binary;
    std::string bytes;
    std::string wire;
  };
  const Case cases[] = {
      {"letters and box", kCharsetUtf8, false, "caf\x82 \xC9\xCD\xBB", "caf\u00E9 \u2554\u2550\u2557"},
      {"C1 bytes become glyphs", kCharsetUtf8, false, "\x9B" "2J\x9D" "0;x\x07", "\u00A2" "2J\u00A5" "0;x\x07"},
      {"escape and line ends stay", kCharsetUtf8, false, "\x1b[1;33mA\r\nB", "\x1b[1;33mA\r\nB"},
      {"control glyphs", kCharsetUtf8, false, "\x01\x0E\x7F", "\u263A\u266B\u2302"},
      {"255 is a glyph, not IAC", kCharsetUtf8, false, "a\xFF", "a\u00A0"},
      {"CP437 caller unchanged", kCharsetCp437, false, "caf\x82\x9B\xFF", "caf\x82\x9B\xFF\xFF"},
      {"binary untouched", kCharsetUtf8, true, "\x82\x9B\x01\xFF", "\x82\x9B\x01\xFF\xFF"},
      {"binary lone CR before binary mode", kCharsetUtf8, true, "\xC9\r", std::string("\xC9\r\0", 3)},
  };
  for (const Case& tc : cases) {
    context_init(*ctx_, 7);
    ctx_->socket = pair_.server.get();
    ctx_->telnet.output_binary = tc.wire.back() == '\0' ? 0 : 1;
    ctx_->terminal.charset = static_cast<Charset>(tc.charset);
    if (tc.binary) {
      put_binary(*ctx_, tc.bytes);
    } else {
      put_bytes(*ctx_, tc.bytes);
    }
    EXPECT_EQ(sent(), tc.wire) << tc.name;
  }
  // put_text goes the same way, and a glyph is one column.
  context_init(*ctx_, 7);
  ctx_->socket = pair_.server.get();
  ctx_->telnet.output_binary = 1;
  ctx_->terminal.charset = kCharsetUtf8;
  put_text(*ctx_, "\x84\x94\x81\n");
  EXPECT_EQ(sent(), "\u00E4\u00F6\u00FC\r\n");
  put_text(*ctx_, "\xB0\xB1");
  EXPECT_EQ(ctx_->output.column, 2);
  EXPECT_EQ(sent(), "\u2591\u2592");
  // Three-byte glyphs across several buffer flushes arrive whole and in order.
  put_bytes(*ctx_, std::string(5000, '\xB2'));
  std::string want;
  for (int i = 0; i < 5000; ++i) want += "\u2593";
  EXPECT_EQ(sent(), want);
}

}  // namespace
}  // namespace tarq
