#include "core/util/strings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <string>

namespace tarq {
namespace {

TEST(Wildcard, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.ZIP", "file.zip", true},   {"?.TXT", "AB.TXT", false}, {"A*", "A", true},
      {"*.*", "README", true},       {"READ*.*", "README", true}, {"READ*.*", "READ.ME", true},
      {"README.", "README", false},  {"?", "", false},           {"*", "", true},
      {"a?c", "ABC", true},          {"a?c", "AC", false},       {"*.TXT", "notes.txt.bak", false},
      {"*X*Y", "aXbXcY", true},      {"*X*Y", "aXbXcYz", false}, {"", "", true},
      {"", "a", false},              {"FILE?.*", "FILE1", true}, {"*.", "NAME.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

// A hostile pattern must not take exponential time: with naive recursion this
// pattern against a long name of 'a's would never finish.
TEST(Wildcard, HostilePatternStaysLinear) {
  std::string name(5000, 'a');
  std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wildcard_match(pattern, name));
  auto took = std::chrono::steady_clock::now() - start;
  // Generous bound: a quadratic-at-worst matcher does this in milliseconds.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 5);
}

TEST(CompareNocase, OrdersAndEquates) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"sysop", "SYSOP", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1},
      {"", "", 0},           {"x", "", 1},
  };
  for (const Case& c : cases) {
    int r = compare_nocase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(compare_nocase_n("HELLOworld", "helloWORLD!", 10), 0);
  EXPECT_NE(compare_nocase_n("HELLOworld", "helloWORLD!", 11), 0);
  EXPECT_EQ(find_nocase("The Quick Fox", "quick"), 4u);
  EXPECT_EQ(find_nocase("abc", ""), 0u);
  EXPECT_EQ(find_nocase("abc", "abcd"), std::string_view::npos);
}

TEST(Strings, TrimCutAndParse) {
  EXPECT_EQ(trim_right("abc \t\r\n"), "abc");
  EXPECT_EQ(trim("  \tabc  "), "abc");
  EXPECT_EQ(cut("abcdef", 4), "abc");
  EXPECT_EQ(cut("ab", 4), "ab");
  EXPECT_EQ(cut("ab", 0), "");
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"  42", 42},          {"-3", -3},       {"+7x", 7},
                        {"x", 0},              {"", 0},          {"99999999999", 2147483647},
                        {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << c.text;
  EXPECT_EQ(format("%s-%03d", "a", 7), "a-007");
  EXPECT_EQ(format("%s", std::string(1000, 'x').c_str()).size(), 1000u);
}

std::string cut_format(size_t max, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
std::string cut_format(size_t max, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat_cut(max, fmt, ap);
  va_end(ap);
  return out;
}

// The cut keeps exactly the first `max` bytes, on both sides of the first
// try's buffer, as the fixed buffers it replaced did.
TEST(Strings, FormatCutKeepsTheFirstMaxBytes) {
  const std::string long_text = std::string(300, 'a') + std::string(300, 'b');
  struct Case {
    size_t max;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {10, "short", "short"},
      {5, "exactly", "exact"},
      {0, "gone", ""},
      {80, long_text, long_text.substr(0, 80)},
      {255, long_text, long_text.substr(0, 255)},
      {256, long_text, long_text.substr(0, 256)},
      {511, long_text, long_text.substr(0, 511)},
      {4095, long_text, long_text},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut_format(c.max, "%s", c.text.c_str()), c.want) << c.max << " " << c.text.size();
  EXPECT_EQ(cut_format(6, "%d-%s", 42, "xyz"), "42-xyz");
  EXPECT_EQ(cut_format(4, "%d-%s", 42, "xyz"), "42-x");
}

}  // namespace
}  // namespace tarq
