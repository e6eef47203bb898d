#include "core/platform/console_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarq {
namespace {

// A pause longer than the escape time-out between two reads.
const std::string kPause;

// Feeds reads to a decoder the way the console reader does: after each read
// every whole key is taken; at a pause (and at the end) the tail is resolved.
std::vector<int> decode(const std::vector<std::string>& reads) {
  KeyDecoder d;
  std::vector<int> keys;
  auto drain = [&](bool idle) {
    for (;;) {
      int k = key_decoder_next(d, idle);
      if (k == kKeyNone) {
        if (!idle || !key_decoder_waiting(d)) return;
        continue;
      }
      keys.push_back(k);
    }
  };
  for (const std::string& r : reads) {
    if (r.empty()) {
      drain(true);
      continue;
    }
    key_decoder_push(d, r);
    drain(false);
  }
  drain(true);
  EXPECT_FALSE(key_decoder_waiting(d));
  return keys;
}

std::vector<std::string> one_byte_reads(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

struct SequenceCase {
  const char* bytes;
  int key;
};

// Every sequence the terminals send for the keys, plus modified forms.
const SequenceCase kSequenceCases[] = {
    {"\x1b[A", kKeyUp},          {"\x1b[B", kKeyDown},        {"\x1b[C", kKeyRight},
    {"\x1b[D", kKeyLeft},        {"\x1b[H", kKeyHome},        {"\x1b[F", kKeyEnd},
    {"\x1bOA", kKeyUp},          {"\x1bOD", kKeyLeft},        {"\x1bOH", kKeyHome},
    {"\x1bOF", kKeyEnd},         {"\x1b[1~", kKeyHome},       {"\x1b[2~", kKeyInsert},
    {"\x1b[3~", kKeyDelete},     {"\x1b[4~", kKeyEnd},        {"\x1b[5~", kKeyPageUp},
    {"\x1b[6~", kKeyPageDown},   {"\x1b[7~", kKeyHome},       {"\x1b[8~", kKeyEnd},
    {"\x1bOP", kKeyF1},          {"\x1bOQ", kKeyF1 + 1},      {"\x1bOR", kKeyF1 + 2},
    {"\x1bOS", kKeyF1 + 3},      {"\x1b[11~", kKeyF1},        {"\x1b[12~", kKeyF1 + 1},
    {"\x1b[13~", kKeyF1 + 2},    {"\x1b[14~", kKeyF1 + 3},    {"\x1b[15~", kKeyF1 + 4},
    {"\x1b[17~", kKeyF1 + 5},    {"\x1b[18~", kKeyF1 + 6},    {"\x1b[19~", kKeyF1 + 7},
    {"\x1b[20~", kKeyF1 + 8},    {"\x1b[21~", kKeyF10},       {"\x1b[[A", kKeyF1},
    {"\x1b[[B", kKeyF1 + 1},     {"\x1b[[C", kKeyF1 + 2},     {"\x1b[[D", kKeyF1 + 3},
    {"\x1b[[E", kKeyF1 + 4},
    // modifiers map to the plain key
    {"\x1b[1;5A", kKeyUp},       {"\x1b[1;2D", kKeyLeft},     {"\x1b[1;3H", kKeyHome},
    {"\x1b[5;5~", kKeyPageUp},   {"\x1b[3;2~", kKeyDelete},   {"\x1b[1;2P", kKeyF1},
    {"\x1b[1;5S", kKeyF1 + 3},   {"\x1b[15;2~", kKeyF1 + 4},  {"\x1b[21;8~", kKeyF10},
    {"\x1bO5P", kKeyF1},
};

TEST(ConsoleKeys, EverySequenceWholeAndSplitAcrossReads) {
  for (const SequenceCase& c : kSequenceCases) {
    std::string s = c.bytes;
    EXPECT_EQ(decode({s}), std::vector<int>{c.key}) << "whole: " << s.substr(1);
    EXPECT_EQ(decode(one_byte_reads(s)), std::vector<int>{c.key}) << "split: " << s.substr(1);
    // Back to back with text around it: nothing leaks, nothing is lost.
    EXPECT_EQ(decode({"a" + s + s + "b"}), (std::vector<int>{'a', c.key, c.key, 'b'}))
        << "in text: " << s.substr(1);
  }
}

TEST(ConsoleKeys, EscapeAloneAndBeforeOtherKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"bare ESC", {"\x1b"}, {27}},
      {"two ESCs", {"\x1b\x1b"}, {27, 27}},
      {"ESC then a letter", {"\x1bx"}, {27, 'x'}},
      {"ESC then a letter in a later read", {"\x1b", "x"}, {27, 'x'}},
      {"ESC then a key sequence", {"\x1b\x1b[A"}, {27, kKeyUp}},
      {"ESC, pause, then [A typed", {"\x1b", kPause, "[A"}, {27, '[', 'A'}},
      {"ESC [ alone", {"\x1b["}, {27, '['}},
      {"ESC O alone", {"\x1bO"}, {27, 'O'}},
      {"ESC then CR", {"\x1b\r"}, {27, 13}},
      {"ESC then UTF-8", {"\x1b\xC3\xA9"}, {27, 0x82}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.reads), c.keys) << c.name;
}

TEST(ConsoleKeys, UnknownAndBrokenSequencesAreSwallowedWhole) {
  const std::string long_params(100, '1');
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"F12", {"x\x1b[24~y"}, {'x', 'y'}},
      {"bracketed paste marks", {"\x1b[200~hi\x1b[201~"}, {'h', 'i'}},
      {"cursor position report", {"\x1b[12;40R"}, {}},
      {"device attributes", {"\x1b[?1;2c"}, {}},
      {"mouse report", {"\x1b[<0;10;5M"}, {}},
      {"intermediate byte", {"\x1b[1 q"}, {}},
      {"letter with a count", {"\x1b[5A"}, {}},
      {"keypad in application mode", {"\x1bOp"}, {}},
      {"Linux console unknown", {"\x1b[[Z"}, {}},
      {"shift-tab", {"\x1b[Z"}, {}},
      {"cut short by ESC", {"\x1b[12\x1b[A"}, {kKeyUp}},
      {"cut short by CR", {"\x1b[1;\r"}, {13}},
      {"Linux form cut short", {"\x1b[[\x1b[B"}, {kKeyDown}},
      {"incomplete at a pause", {"\x1b[1;", kPause, "z"}, {'z'}},
      {"over-long parameters", {"\x1b[" + long_params + "Ax"}, {'x'}},
      {"over-long, in pieces", {"\x1b[" + long_params, long_params, "~k"}, {'k'}},
      {"over-long, never ended", {"\x1b[" + long_params, kPause, "5"}, {'5'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.reads), c.keys) << c.name;
}

TEST(ConsoleKeys, CharactersAndUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"ASCII and controls", {"aZ\r\t\x03"}, {'a', 'Z', 13, 9, 3}},
      {"DEL is backspace", {"\x7f\x08"}, {8, 8}},
      {"NUL has no character", {std::string("a\0b", 3)}, {'a', 'b'}},
      {"e acute", {"\xC3\xA9"}, {0x82}},
      {"e acute split", {"\xC3", "\xA9"}, {0x82}},
      {"box drawing split in three", {"\xE2", "\x95", "\x94"}, {0xC9}},
      {"pound, block, sharp s", {"\u00A3\u2588\u00DF"}, {0x9C, 0xDB, 0xE1}},
      {"euro has no CP437 byte", {"\u20AC"}, {'?'}},
      {"emoji", {"\U0001F600"}, {'?'}},
      {"invalid byte", {"\xFFq"}, {'?', 'q'}},
      {"truncated at a pause", {"\xC3", kPause, "a"}, {'?', 'a'}},
      {"truncated by ASCII", {"\xE2\x95" "a"}, {'?', 'a'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.reads), c.keys) << c.name;
}

// However the same bytes are cut into reads, the keys come out the same, and
// every key is a valid code.
TEST(ConsoleKeys, RandomInputIsIndependentOfReadBoundaries) {
  std::mt19937 rng(437);
  const char* pieces[] = {"\x1b[",  "\x1bO", "\x1b", "[", "1", ";", "5", "~", "A", "P",
                          "\xC3",   "\xA9",  "\xE2", "q", "\r", "\x7f", "\x80", "2",
                          "\x1b[[", "\xF0\x9F"};
  for (int round = 0; round < 2000; round++) {
    std::string input;
    int n = std::uniform_int_distribution<int>(1, 30)(rng);
    for (int i = 0; i < n; i++) {
      if (rng() % 4 == 0)
        input += static_cast<char>(rng() & 0xFF);
      else
        input += pieces[rng() % std::size(pieces)];
    }
    std::vector<std::string> reads;
    for (size_t pos = 0; pos < input.size();) {
      size_t len = std::uniform_int_distribution<size_t>(1, 5)(rng);
      reads.push_back(input.substr(pos, len));
      pos += len;
    }
    std::vector<int> whole = decode({input});
    EXPECT_EQ(decode(reads), whole) << "round " << round;
    for (int k : whole) {
      EXPECT_GE(k, 1);
      EXPECT_LE(k, kKeyF10);
    }
  }
}

}  // namespace
}  // namespace tarq
