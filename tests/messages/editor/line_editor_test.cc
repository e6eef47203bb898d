#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "messages/editor/editor.h"

namespace tarq {
namespace {

using editor_test::EditorSession;
using editor_test::repeat;

class LineEditor : public EditorSession {};

TEST_F(LineEditor, CommandsAndText) {
  struct Case {
    const char* name;
    TextLines start;
    int limit;
    std::string keys;
    int result;
    TextLines lines;
    std::string shown;  // when not empty: part of what the caller saw
  };
  const Case cases[] = {
      {"/S saves", {}, 50, "hello\rworld\r/S\r", 1, {"hello", "world"}, ""},
      {"/s saves too", {}, 50, "one\r/s\r", 1, {"one"}, ""},
      {"a slash word over 3 characters is text", {}, 50, "/save\r/S\r", 1, {"/save"}, ""},
      {"unknown slash word is text", {}, 50, "/X\r/Q!\r/S\r", 1, {"/X", "/Q!"}, ""},
      {"/A confirmed aborts", {"kept"}, 50, "more\r/A\ry", 0, {"kept", "more"}, "Abort: Confirm?"},
      {"/A refused goes on", {}, 50, "a\r/a\rn/S\r", 1, {"a"}, ""},
      {"/A with Enter is No", {}, 50, "a\r/A\r\r/S\r", 1, {"a"}, ""},
      {"/D drops the last line", {}, 50, "a\rb\r/D\r/S\r", 1, {"a"}, "Line 2 deleted."},
      {"/D without lines is text", {}, 50, "/D\r/S\r", 1, {"/D"}, ""},
      {"/N starts over, given lines too", {"quoted"}, 50, "a\r/N\rb\r/S\r", 1, {"b"}, "Starting Over..."},
      {"/L lists", {"first"}, 50, "second\r/L\r/S\r", 1, {"first", "second"}, "  2: "},
      {"given lines are listed first", {"x", "y"}, 50, "/S\r", 1, {"x", "y"}, "  1: x\r\n  2: y\r\n"},
      {"? shows the short help and is not stored", {}, 50, "?\r/S\r", 1, {}, "/S save  /A abort"},
      {"Ctrl-R centres", {}, 50, "\x12" "abc\r/S\r", 1, {repeat(' ', 38) + "abc"}, ""},
      {"Ctrl-R on an even length", {}, 50, "\x12" "ab\r/S\r", 1, {repeat(' ', 38) + "ab"}, ""},
      {"trailing empty lines dropped", {}, 50, "a\r\r\rb\r\r\r\r/S\r", 1, {"a", "", "", "b"}, ""},
      {"only empty lines give none", {}, 50, "\r\r\r/S\r", 1, {}, ""},
      {"the limit saves by itself", {}, 3, "a\rb\rc\r", 1, {"a", "b", "c"}, "200 Line Limit"},
      {"a full text saves at once", {"1", "2"}, 2, "", 1, {"1", "2"}, "200 Line Limit"},
      {"a long line carries its last word", {}, 50, repeat('w', 70) + " next words\r/S\r", 1,
       {repeat('w', 70) + " next", "words"}, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    TextLines lines = c.start;
    EXPECT_EQ(edit_text(ctx(), "Title", lines, c.limit), c.result) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    const std::string out = seen();
    if (!c.shown.empty()) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.name << ":\n" << out;
    }
  }
}

TEST_F(LineEditor, LimitAbove200IsLowered) {
  TextLines lines(199, "x");
  type("last\rnot taken\r");
  EXPECT_EQ(edit_text(ctx(), "T", lines, 500), 1);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.back(), "last");
}

// /C changes the first occurrence in the first line that holds the text, case counting, cut to 80.
TEST_F(LineEditor, Change) {
  struct Case {
    const char* name;
    TextLines start;
    std::string keys;
    TextLines lines;
  };
  const Case cases[] = {
      {"first occurrence of the first line", {"no match", "two two", "two"}, "/C\rtwo\rTWO\r/S\r",
       {"no match", "TWO two", "two"}},
      {"case counts", {"Two"}, "/C\rtwo\rx\r/S\r", {"Two"}},
      {"empty from asks nothing more", {"abc"}, "/C\r\r/S\r", {"abc"}},
      {"empty to removes", {"abcabc"}, "/C\rb\r\r/S\r", {"acabc"}},
      {"result cut to 80", {repeat('a', 70) + "X"}, "/C\rX\r" + repeat('b', 20) + "\r/S\r",
       {repeat('a', 70) + repeat('b', 10)}},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    TextLines lines = c.start;
    EXPECT_EQ(edit_text(ctx(), "T", lines, 50), 1) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST_F(LineEditor, HelpFileWhenPresent) {
  editor_test::EditorSession::SetUp();
  {
    FILE* f = fopen((dir_ + "/EDITHLP.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("Our own help text\r\n", f);
    fclose(f);
  }
  type("?\r/S\r");
  TextLines lines;
  EXPECT_EQ(edit_text(ctx(), "T", lines, 50), 1);
  const std::string out = seen();
  EXPECT_NE(out.find("Our own help text"), std::string::npos) << out;
  EXPECT_EQ(out.find("/S save  /A abort"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarq
