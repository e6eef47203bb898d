#include "session/telnet_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarq {
namespace {

const std::string kIac = "\xff";
std::string cmd(int verb, int option) { return std::string{char(255), char(verb), char(option)}; }
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

class TelnetParser : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = std::make_unique<Context>();
    context_init(*ctx_, 4);
  }
  // Feeds the stream whole (or a byte at a time) and returns the replies.
  std::string feed(const std::string& in, bool byte_by_byte = false) {
    std::string replies;
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    if (byte_by_byte) {
      for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(telnet_parse(*ctx_, p + i, 1, replies), 1u);
    } else {
      EXPECT_EQ(telnet_parse(*ctx_, p, in.size(), replies), in.size());
    }
    return replies;
  }
  std::string ring() {
    std::string out;
    Context& c = *ctx_;
    while (c.input.tail != c.input.head) {
      out += static_cast<char>(c.input.ring[c.input.tail]);
      c.input.tail = (c.input.tail + 1) % static_cast<int>(kInputRingSize);
    }
    return out;
  }
  // The options the opening negotiation marks.
  void after_startup() {
    TelnetOptions& o = ctx_->telnet.options;
    for (int n : {kTelnetEcho, kTelnetSga, kTelnetBinary}) o.will_sent[n] = true;
    for (int n : {kTelnetBinary, kTelnetSga, kTelnetNaws, kTelnetTtype}) o.do_sent[n] = true;
    ctx_->telnet.output_binary = 1;
  }
  std::unique_ptr<Context> ctx_;
};

TEST_F(TelnetParser, DataAndLineEnds) {
  struct Case {
    const char* name;
    std::string in;
    int raw;
    std::string ring;
  };
  const Case cases[] = {
      {"CR LF is one CR", "ab\r\ncd", 0, "ab\rcd"},
      {"CR NUL is one CR", std::string("ab\r\0cd", 6), 0, "ab\rcd"},
      {"LF alone becomes CR", "ab\ncd", 0, "ab\rcd"},
      {"LF-only client keeps every Enter", "\n\n\n", 0, "\r\r\r"},
      {"two CRs are two Enters", "\r\r", 0, "\r\r"},
      {"CR LF LF is two Enters", "\r\n\n", 0, "\r\r"},
      {"NUL not after CR is data", std::string("a\0b", 3), 0, std::string("a\0b", 3)},
      {"IAC IAC is one 255", "x\xff\xffy", 0, "x\xffy"},
      {"IAC IAC after CR is data", "\r\xff\xff\n", 0, "\r\xff\r"},
      {"binary transfer keeps line ends", std::string("\r\n\r\0\n", 5), 1, std::string("\r\n\r\0\n", 5)},
      {"unknown command ignored", "a" + bytes({255, 241}) + "b" + bytes({255, 249}), 0, "ab"},
      {"high bytes pass unchanged", "\x80\xb0\xfe", 0, "\x80\xb0\xfe"},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SetUp();
      ctx_->telnet.raw_input = c.raw;
      EXPECT_EQ(feed(c.in, split), "") << c.name;
      EXPECT_EQ(ring(), c.ring) << c.name << (split ? " (byte by byte)" : "");
    }
  }
}

// A UTF-8 caller's text arrives in the ring as CP437, whole or split across
// reads; what CP437 lacks or is no UTF-8 is one '?'; line ends fold as ever;
// raw input (transfers) is left alone.
TEST_F(TelnetParser, Utf8CallerTypesCp437) {
  struct Case {
    const char* name;
    std::string in;
    int raw;
    std::string ring;
  };
  const Case cases[] = {
      {"letters and box drawing", "caf\u00E9 \u2554\u2550", 0, "caf\x82 \xC9\xCD"},
      {"not in CP437", "5\u20AC \U0001F600", 0, "5? ?"},
      {"cut short before ASCII", "\xC3" "a\xE2\x96\r\n", 0, "?a?\r"},
      {"stray and invalid bytes", "\x9B" "2J\xFE\xC0\xAF", 0, "?2J???"},
      {"IAC IAC is 0xFF, no UTF-8", "x\xff\xffy", 0, "x?y"},
      {"negotiation inside a character", "\xC3" + cmd(253, 9) + "\xA9", 0, "\x82"},
      {"raw input untouched", "\xC3\xA9\r\n", 1, "\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SetUp();
      after_startup();
      ctx_->terminal.charset = kCharsetUtf8;
      ctx_->telnet.raw_input = c.raw;
      feed(c.in, split);
      EXPECT_EQ(ring(), c.ring) << c.name << (split ? " (byte by byte)" : "");
    }
  }
}

// A full ring takes no part of a character: the bytes are parsed again once
// there is room, and nothing is lost or doubled.
TEST_F(TelnetParser, Utf8CharacterWaitsForRoomInTheRing) {
  Context& c = *ctx_;
  c.terminal.charset = kCharsetUtf8;
  c.input.tail = 0;
  c.input.head = static_cast<int>(kInputRingSize) - 1;  // full
  ASSERT_EQ(input_ring_free(c), 0u);
  std::string replies;
  const uint8_t lead = 0xC3, tail = 0xA9;
  EXPECT_EQ(telnet_parse(c, &lead, 1, replies), 1u) << "a lead byte needs no room yet";
  EXPECT_EQ(telnet_parse(c, &tail, 1, replies), 0u) << "the finished character waits";
  EXPECT_EQ(c.telnet.utf8.length, 1) << "and the decoder is as before";
  c.input.tail = 1;  // the session read a key
  EXPECT_EQ(telnet_parse(c, &tail, 1, replies), 1u);
  EXPECT_EQ(c.input.ring[kInputRingSize - 1], 0x82);
  EXPECT_EQ(input_ring_free(c), 0u);
}

// Answers to the client's negotiation, from a fresh channel or after the
// opening negotiation. Only changes of state are answered, so no exchange
// can loop.
TEST_F(TelnetParser, NegotiationReplies) {
  const std::string ttype_send = bytes({255, 250, 24, 1, 255, 240});
  struct Case {
    const char* name;
    bool started;
    std::string in;
    std::string replies;
  };
  const Case cases[] = {
      {"DO ECHO agreed", false, cmd(253, 1), cmd(251, 1)},
      {"DO ECHO already offered", true, cmd(253, 1), ""},
      {"DO ECHO twice answered once", false, cmd(253, 1) + cmd(253, 1), cmd(251, 1)},
      {"DO unknown refused", true, cmd(253, 5), cmd(252, 5)},
      {"DO 88 is not TTYPE", true, cmd(253, 88), cmd(252, 88)},
      {"WILL 88 is not TTYPE", true, cmd(251, 88), cmd(254, 88)},
      {"WILL 95 is not NAWS", true, cmd(251, 95), cmd(254, 95)},
      {"WILL TTYPE asks for the name", true, cmd(251, 24), ttype_send},
      {"WILL TTYPE unasked", false, cmd(251, 24), cmd(253, 24) + ttype_send},
      {"WILL NAWS after DO", true, cmd(251, 31), ""},
      {"WILL SGA unasked", false, cmd(251, 3), cmd(253, 3)},
      {"DONT ECHO withdraws once", true, cmd(254, 1) + cmd(254, 1), cmd(252, 1)},
      {"DONT never offered", false, cmd(254, 1), ""},
      {"WONT is not answered", true, cmd(252, 31) + cmd(252, 77), ""},
      {"negotiation inside data", true, "a" + cmd(253, 9) + "b", cmd(252, 9)},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SetUp();
      if (c.started) after_startup();
      EXPECT_EQ(feed(c.in, split), c.replies) << c.name;
    }
  }
}

TEST_F(TelnetParser, BinaryAndPeerState) {
  after_startup();
  feed(cmd(251, 0));  // WILL BINARY
  EXPECT_EQ(ctx_->telnet.peer_binary, 1);
  EXPECT_TRUE(ctx_->telnet.options.peer_will[0]);
  feed(cmd(252, 0));
  EXPECT_EQ(ctx_->telnet.peer_binary, 0);
  EXPECT_FALSE(ctx_->telnet.options.peer_will[0]);
  EXPECT_EQ(feed(cmd(254, 0)), cmd(252, 0));  // DONT BINARY: CR gets its NUL again
  EXPECT_EQ(ctx_->telnet.output_binary, 0);
  EXPECT_EQ(feed(cmd(253, 0)), cmd(251, 0));
  EXPECT_EQ(ctx_->telnet.output_binary, 1);
}

TEST_F(TelnetParser, Subnegotiations) {
  auto naws = [](int w, int h) {
    return bytes({255, 250, 31, w >> 8, w & 255, h >> 8, h & 255, 255, 240});
  };
  struct Case {
    const char* name;
    std::string in;
    int width, height;
    std::string type;
    std::string ring;
  };
  const Case cases[] = {
      {"NAWS 132x50", naws(132, 50), 132, 50, "", ""},
      {"NAWS too small", naws(5, 3), 80, 24, "", ""},
      {"NAWS width only valid", naws(200, 2), 200, 24, "", ""},
      {"NAWS too large", naws(1000, 1000), 80, 24, "", ""},
      {"NAWS with 255 escaped", bytes({255, 250, 31, 0, 255, 255, 0, 40, 255, 240}), 255, 40, "", ""},
      {"NAWS short", bytes({255, 250, 31, 0, 90, 255, 240}), 80, 24, "", ""},
      {"TTYPE IS", "\xff\xfa\x18" + std::string(1, '\0') + "XTERM-256COLOR\xff\xf0", 80, 24, "XTERM-256COLOR", ""},
      {"TTYPE cut to 31",
       "\xff\xfa\x18" + std::string(1, '\0') + std::string(40, 'T') + "\xff\xf0", 80, 24,
       std::string(31, 'T'), ""},
      {"TTYPE without controls", "\xff\xfa\x18" + std::string(1, '\0') + "ab\x1b[2Jc\xff\xf0", 80, 24,
       "ab[2Jc", ""},
      {"unknown option then data", "\xff\xfa\x63xyz\xff\xf0ok", 80, 24, "", "ok"},
      {"endless subnegotiation eats data", "\xff\xfa\x1f" + std::string(5000, 'q'), 80, 24, "", ""},
      {"empty subnegotiation", "\xff\xfa\xff\xf0" "a", 80, 24, "", "a"},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SetUp();
      feed(c.in, split);
      EXPECT_EQ(ctx_->terminal.width, c.width) << c.name;
      EXPECT_EQ(ctx_->terminal.height, c.height) << c.name;
      EXPECT_EQ(ctx_->terminal.type, c.type) << c.name;
      EXPECT_EQ(ring(), c.ring) << c.name;
    }
  }
  // After an over-long subnegotiation the stream recovers at IAC SE.
  SetUp();
  feed("\xff\xfa\x1f" + std::string(5000, 'q') + "\xff\xf0" "back");
  EXPECT_LE(ctx_->telnet.subneg_length, static_cast<int>(kSubnegSize));
  EXPECT_EQ(ring(), "back");
}

// A full ring stops the parser before the byte that does not fit; the rest
// is parsed once there is room, so nothing is lost.
TEST_F(TelnetParser, FullRingStopsWithoutLoss) {
  std::string in;
  for (int i = 0; i < 20000; ++i) in += static_cast<char>('a' + i % 26);
  in.insert(16383, "\xff\xff");  // an escaped 255 right at the edge
  std::string replies;
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  size_t done = telnet_parse(*ctx_, p, in.size(), replies);
  // The first IAC of the pair is taken (the state remembers it); the 255 it
  // stands for waits for room.
  EXPECT_EQ(done, 16384u);
  EXPECT_EQ(input_ring_free(*ctx_), 0u);
  EXPECT_EQ(telnet_parse(*ctx_, p + done, in.size() - done, replies), 0u);
  std::string got = ring();
  while (done < in.size()) {
    done += telnet_parse(*ctx_, p + done, in.size() - done, replies);
    got += ring();
  }
  std::string expected = in;
  expected.erase(16383, 1);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tarq
