#include "core/util/cp437.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

namespace tarq {
namespace {

// glibc's own converter, as an independent check of the upper half of the
// table (it maps 0-127 as ASCII controls, so only 128-255 are comparable).
std::string iconv_cp437_to_utf8(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  return std::string(out, sizeof out - ol);
}

TEST(Cp437, UpperHalfMatchesSystemConverterAndRoundTrips) {
  ASSERT_FALSE(iconv_cp437_to_utf8(0x80).empty()) << "glibc has no CP437 converter";
  for (int b = 128; b < 256; b++) {
    std::string byte(1, static_cast<char>(b));
    std::string utf8 = cp437_to_utf8(byte);
    EXPECT_EQ(utf8, iconv_cp437_to_utf8(static_cast<uint8_t>(b))) << "byte " << b;
    EXPECT_EQ(utf8_to_cp437(utf8), byte) << "byte " << b;
    EXPECT_EQ(cp437_to_utf8_glyphs(byte), utf8) << "byte " << b;
  }
}

TEST(Cp437, ControlGlyphsRoundTripAndTextKeepsControls) {
  struct Case {
    uint8_t byte;
    const char* glyph;  // UTF-8
    bool text_control;  // kept as a control by cp437_to_utf8
  };
  const Case cases[] = {
      {0x00, " ", false},            {0x01, "\u263A", false}, {0x03, "\u2665", false},
      {0x07, "\u2022", true},        {0x08, "\u25D8", true},  {0x09, "\u25CB", true},
      {0x0A, "\u25D9", true},        {0x0C, "\u2640", true},  {0x0D, "\u266A", true},
      {0x0E, "\u266B", false},       {0x0F, "\u263C", false}, {0x1A, "\u2192", false},
      {0x1B, "\u2190", true},        {0x1F, "\u25BC", false}, {0x7F, "\u2302", false},
  };
  for (const Case& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(cp437_to_utf8_glyphs(byte), c.glyph) << "byte " << int(c.byte);
    EXPECT_EQ(cp437_to_utf8(byte), c.text_control ? byte : std::string(c.glyph))
        << "byte " << int(c.byte);
  }
  // Every glyph of 1-255 comes back as its byte.
  std::string all;
  for (int b = 1; b < 256; b++) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8_glyphs(all)), all);
}

TEST(Cp437, TextWithEscapeSequencesPassesUnchanged) {
  const std::string ansi = "\x1b[1;33mHello\x1b[0m\r\n\tX\x08\x07";
  EXPECT_EQ(cp437_to_utf8(ansi), ansi);
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}

TEST(Cp437, Utf8InputCp437LacksOrMalformedBecomesQuestionMark) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\u00E9", "caf\x82"},
      {"\u00A3\u00DF\u2588", "\x9C\xE1\xDB"},
      {"\u20AC", "?"},                          // euro sign: not in CP437
      {"\U0001F600", "?"},                      // four-byte character
      {"a\x80" "b", "a?b"},                     // stray continuation byte
      {"\xC3", "?"},                            // truncated at the end
      {"\xC3" "A", "?A"},                       // truncated, then ASCII kept
      {"\xC0\xAF", "??"},                       // overlong '/'
      {"\xE0\x80\xAF", "???"},                  // overlong three-byte form
      {"\xED\xA0\x80", "???"},                  // surrogate
      {"\xF4\x90\x80\x80", "????"},             // above U+10FFFF
      {"\xFF\xFE", "??"},
      {"\xE2\x96", "?"},                        // two of three bytes
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_cp437(c.in), c.want) << c.in;
}

// What a session sends a UTF-8 terminal for each byte of text: the kept
// controls as themselves, every other byte as its glyph, and never a C0 or
// C1 control or DEL that a terminal would act on.
TEST(Cp437, TextGlyphsNeverActAsControls) {
  const std::string kept = std::string("\0", 1) + "\a\b\t\n\f\r\x1b";
  for (int b = 0; b < 256; b++) {
    const std::string byte(1, static_cast<char>(b));
    const std::string_view glyph = cp437_text_glyph_utf8(static_cast<uint8_t>(b));
    if (kept.find(static_cast<char>(b)) != std::string::npos) {
      EXPECT_EQ(glyph, byte) << "byte " << b;
      continue;
    }
    EXPECT_EQ(glyph, cp437_to_utf8(byte)) << "byte " << b;
    Utf8Char ch = utf8_decode_one(glyph);
    ASSERT_EQ(ch.status, Utf8Char::kComplete) << "byte " << b;
    ASSERT_EQ(ch.length, glyph.size()) << "byte " << b;
    EXPECT_FALSE(ch.cp < 0x20 || (ch.cp >= 0x7F && ch.cp <= 0x9F)) << "byte " << b << " gives " << static_cast<uint32_t>(ch.cp);
  }
  EXPECT_EQ(cp437_text_glyph_utf8(0x9B), "\u00A2");  // CSI to a Latin-1 reader; a cent sign here
}

// Typed a byte at a time (ASCII passed by the caller, as the telnet parser
// does), UTF-8 gives the same CP437 as the whole text at once.
TEST(Cp437, Utf8TypedByteByByteMatchesTheWholeText) {
  const std::string texts[] = {
      "caf\u00E9 \u2554\u2550\u2557", "\u20AC5", "\U0001F600!", "a\x80" "b", "\xC3", "\xC3" "A",
      "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF\xFE", "\xE2\x96\r",
      "\xE2\x96\xE2\x96\x91", "\xF0\x9F\x98" "x\xF0", "\x9b" "2J",
  };
  for (const std::string& text : texts) {
    Utf8ToCp437 d;
    std::string got;
    for (char ch : text) {
      const auto b = static_cast<uint8_t>(ch);
      if (b < 0x80) {
        if (d.take_pending()) got += '?';
        got += ch;
        continue;
      }
      uint8_t out[2];
      const int n = d.feed(b, out);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 2);
      got.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    }
    if (d.take_pending()) got += '?';
    EXPECT_EQ(got, utf8_to_cp437(text)) << text;
    EXPECT_EQ(d.length, 0);
  }
}

TEST(Cp437, DecodeOneReportsIncompleteSeparatelyFromInvalid) {
  Utf8Char part = utf8_decode_one("\xE2\x96");
  EXPECT_EQ(part.status, Utf8Char::kIncomplete);
  Utf8Char whole = utf8_decode_one("\xE2\x96\x91rest");
  EXPECT_EQ(whole.status, Utf8Char::kComplete);
  EXPECT_EQ(whole.length, 3u);
  EXPECT_EQ(whole.cp, U'\u2591');
  Utf8Char bad = utf8_decode_one("\xE2" "A");
  EXPECT_EQ(bad.status, Utf8Char::kInvalid);
  EXPECT_EQ(bad.length, 1u);
}

}  // namespace
}  // namespace tarq
