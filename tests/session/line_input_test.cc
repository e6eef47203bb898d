#include "session/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "input_fixture.h"
#include "session/input.h"

namespace tarq {
namespace {

using input_test::InputSession;

class LineInput : public InputSession {};

TEST_F(LineInput, FlagsAndEditing) {
  struct Case {
    const char* name;
    int flags;
    int maximum;
    std::string start;
    std::string keys;
    std::string text;
    std::string echo;  // when not empty: what the caller saw
  };
  const Case cases[] = {
      {"plain", 0, 20, "", "abc\r", "abc", "abc\r\n"},
      {"edits the given text", 0, 20, "ab", "c\r", "abc", "abc\r\n"},
      {"given text cut to maximum", 0, 3, "abcdef", "\r", "abc", ""},
      {"upper-case", kInputUpper, 20, "", "abc\r", "ABC", ""},
      {"digits, minus first", kInputDigits, 20, "", "-1a2-3.\r", "-123", ""},
      {"file name refuses second dot and star", kInputFileName, 20, "", "a.b.c*?d /\r", "A.BCD", ""},
      {"wildcard name", kInputWildcards, 20, "", "*.zip\r", "*.ZIP", ""},
      {"wildcards refuse separators", kInputWildcards, 20, "", "a\\b:c|d?\r", "ABCD?", ""},
      {"hidden echoes X", kInputHidden, 20, "", "pw\r", "pw", "XX\r\n"},
      {"capitalise words", kInputCapitalise, 30, "", "john smith\r", "John Smith", ""},
      {"backspace", 0, 20, "", "abc\bd\r", "abd", "abc\b \bd\r\n"},
      {"DEL and Left erase", 0, 20, "", "abc\x7f\x1b[Dx\r", "ax", ""},
      {"Ctrl-X erases all", 0, 20, "", "abc\x18" "d\r", "d", ""},
      {"Ctrl-U erases all", 0, 20, "", "ab\x15\r", "", ""},
      {"full line ignores keys", 0, 3, "", "abcdef\r", "abc", "abc\r\n"},
      {"control and special keys ignored", 0, 20, "", "a\x07\x1b[Ab\r", "ab", ""},
      {"CR NUL is one Enter", 0, 20, "", std::string("ok\r\0", 4), "ok", ""},
      {"LF alone is Enter", 0, 20, "", "ok\n", "ok", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    std::string text = c.start;
    EXPECT_EQ(input_line(ctx(), text, c.maximum, c.flags), static_cast<int>(c.text.size())) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    const std::string out = seen();
    if (!c.echo.empty()) {
      EXPECT_EQ(out, c.echo) << c.name;
    }
    EXPECT_EQ(get_key(ctx(), 100), -1) << c.name << ": Enter must be taken once";
  }
}

// Typing past the end with word wrap ends the line and carries the word over.
TEST_F(LineInput, WordWrapCarriesTheWord) {
  struct Case {
    const char* name;
    std::string keys;
    std::string first, second;
  };
  const Case cases[] = {
      {"word moves", "hello world\r", "hello", "world"},
      {"no blank: only the key", "abcdefghijk\r", "abcdefghij", "k"},
      {"blank only at the start", " bcdefghijk\r", " bcdefghij", "k"},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    std::string text;
    input_line(ctx(), text, 10, kInputWordWrap);
    EXPECT_EQ(text, c.first) << c.name;
    input_line_empty(ctx(), text, 10, kInputWordWrap);
    EXPECT_EQ(text, c.second) << c.name;
  }
  // The carried word is rubbed out on the first line.
  SetUp();
  type("hello world\r");
  std::string text;
  input_line(ctx(), text, 10, kInputWordWrap);
  EXPECT_EQ(seen(), "hello worl\b \b\b \b\b \b\b \b\r\n");
}

TEST_F(LineInput, InverseBar) {
  conf_.InverseBar = 1;
  publish();
  ctx().terminal.ansi = 1;
  type("ab\r");
  std::string text;
  input_line(ctx(), text, 5, 0);
  EXPECT_EQ(seen(), "\33[7m     \b\b\b\b\b\33[0mab\33[0m\r\n");
  EXPECT_EQ(ctx().output.current_color, -1);
  // No bar with flag 64 or for long fields.
  for (int maximum : {5, 81}) {
    type("\r");
    input_line(ctx(), text, maximum, maximum == 5 ? kInputNoBar : 0);
    EXPECT_EQ(seen(), "ab\33[0m\r\n") << maximum;
  }
}

TEST_F(LineInput, AskYesNo) {
  struct Case {
    int default_answer;
    std::string keys;
    int answer;
    std::string shown;
  };
  const Case cases[] = {
      {1, "\r", 1, " (Y/n)? Yes\r\n"},   {0, "\r", 0, " (y/N)? No\r\n"},
      {1, "n", 0, " (Y/n)? No\r\n"},     {0, "Y", 1, " (y/N)? Yes\r\n"},
      {-1, "\rxy", 1, " (Y/n)? Yes\r\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    EXPECT_EQ(ask_yes_no(ctx(), c.default_answer), c.answer) << c.keys;
    EXPECT_EQ(seen(), c.shown) << c.keys;
  }
}

TEST_F(LineInput, GetHotkey) {
  struct Case {
    std::string allowed, keys;
    int key;
    std::string shown;
  };
  const Case cases[] = {
      {"ABC", "xb", 'B', "B\r\n"},
      {"ABC\r", "\r", '\r', "\r\n"},
      {"ABC", "\rc", 'C', "C\r\n"},
      {"Q", "\x1b[Aq", 'Q', "Q\r\n"},
      {"\x14", "\x14", 0x14, "\x14\r\n"},  // Ctrl-T before logon is an ordinary key
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    EXPECT_EQ(get_hotkey(ctx(), c.allowed), c.key) << c.keys;
    EXPECT_EQ(seen(), c.shown) << c.keys;
  }
}

TEST_F(LineInput, GetNumberOrKey) {
  struct Case {
    const char* name;
    std::string allowed;
    int maximum, size;
    std::string keys;
    std::string out;
  };
  const Case cases[] = {
      {"2 completes at once under 12", "Q", 12, 10, "2", "2"},
      {"1 waits for a second digit", "Q", 12, 10, "10", "10"},
      {"too big a digit refused", "Q", 12, 10, "13\r", "1"},
      {"leading zero refused, key taken", "Q0", 12, 10, "0", "0"},
      {"leading zero refused", "Q", 12, 10, "0q", "Q"},
      {"key only before digits", "Q", 99, 10, "1q\r", "1"},
      {"Enter alone when allowed", "Q\r", 12, 10, "\r", ""},
      {"Enter alone ignored otherwise", "Q", 12, 10, "\r2", "2"},
      {"backspace", "Q", 12, 10, "1\b2", "2"},
      {"size limits digits", "Q", 99999, 3, "12", "12"},
      {"no maximum: digits are keys", "12", 0, 10, "2", "2"},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    std::string out;
    EXPECT_EQ(get_number_or_key(ctx(), c.allowed, c.maximum, out, c.size), static_cast<int>(c.out.size()))
        << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(get_key(ctx(), 100), -1) << c.name << ": no key left over";
  }
}

}  // namespace
}  // namespace tarq
