#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/console_keys.h"
#include "messages/editor/full_screen_state.h"
#include "messages/editor/text_lines.h"

namespace tarq {
namespace {

using Keys = std::vector<int>;

Keys text(std::string_view s) {
  Keys keys;
  for (char c : s) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string a40(40, 'a'), b40(40, 'b'), c50(50, 'c');
const Keys kUp{kKeyUp}, kDown{kKeyDown}, kLeft{kKeyLeft}, kRight{kKeyRight}, kHome{kKeyHome}, kEnd{kKeyEnd};
const Keys kBack{8}, kDel{kKeyDelete}, kEnter{13}, kEsc{27};

// Keys applied to a text: the resulting lines, cursor and the last key's effect.
TEST(FullScreenKeys, Table) {
  struct Case {
    const char* name;
    TextLines start;
    int limit;
    Keys keys;
    TextLines lines;
    int line;
    size_t column;
    KeyEffect last;
  };
  const std::string x79(79, 'x');
  const Case cases[] = {
      {"typing into an empty text", {}, 50, text("abc"), {"abc"}, 0, 3, KeyEffect::kAppended},
      {"insert in the middle", {"ac"}, 50, kLeft + text("b"), {"abc"}, 0, 2, KeyEffect::kLine},
      {"overwrite replaces", {"abc"}, 50, kHome + Keys{15} + text("XY"), {"XYc"}, 0, 2, KeyEffect::kLine},
      {"overwrite at the end appends", {"ab"}, 50, Keys{kKeyInsert} + text("c"), {"abc"}, 0, 3,
       KeyEffect::kAppended},
      {"wrap at 79 moves the last word", {}, 50, text(std::string(75, 'a') + " bcd"),
       {std::string(75, 'a'), "bcd"}, 1, 3, KeyEffect::kStructure},
      {"wrap without a blank opens a line", {}, 50, text(x79), {x79, ""}, 1, 0, KeyEffect::kStructure},
      {"a blank as first byte does not wrap", {}, 50, text(" " + std::string(78, 'a')),
       {" " + std::string(78, 'a'), ""}, 1, 0, KeyEffect::kStructure},
      {"no wrap at the limit, 80 bytes then nothing", {}, 1, text(x79 + "yz"), {x79 + "y"}, 0, 80,
       KeyEffect::kNone},
      {"wrap while typing inside keeps the cursor", {std::string(70, 'a') + " " + std::string(7, 'b')}, 50,
       kHome + text("c"), {"c" + std::string(70, 'a'), std::string(7, 'b')}, 0, 1, KeyEffect::kStructure},
      {"heart code: two bytes, no column, upper-cased", {}, 50, Keys{16} + text("c") + text(std::string(78, 'z')),
       {"\3C" + std::string(78, 'z')}, 0, 80, KeyEffect::kAppended},
      {"heart code then a full line ignores keys", {}, 50, Keys{16} + text("c") + text(std::string(79, 'z')),
       {"\3C" + std::string(78, 'z')}, 0, 80, KeyEffect::kNone},
      {"heart code refused at 79 bytes", {x79}, 50, Keys{16} + text("1"), {x79}, 0, 79, KeyEffect::kNone},
      {"heart key not a colour does nothing", {"a"}, 50, Keys{16} + text("!b"), {"ab"}, 0, 2,
       KeyEffect::kAppended},
      {"Ctrl-P ? lists colours", {"a"}, 50, Keys{16} + text("?"), {"a"}, 0, 1, KeyEffect::kColors},
      {"backspace over a heart code takes both bytes", {"a\3Bc"}, 50, kLeft + kBack, {"ac"}, 0, 1,
       KeyEffect::kLine},
      {"delete on a heart code takes both bytes", {"a\3Bc"}, 50, kHome + kRight + kDel, {"ac"}, 0, 1,
       KeyEffect::kLine},
      {"a heart code of a heart byte is one character", {"a\3\3b"}, 50, kEnd + kLeft + kBack, {"ab"}, 0, 1,
       KeyEffect::kLine},
      {"Right steps over a heart code", {"\3Aab"}, 50, kHome + kRight, {"\3Aab"}, 0, 3, KeyEffect::kCursor},
      {"Left steps over a heart code", {"a\3Bb"}, 50, kLeft + kLeft, {"a\3Bb"}, 0, 0, KeyEffect::kCursor},
      {"backspace at column 0 joins", {a40, b40}, 50, kHome + kBack, {a40 + b40}, 0, 40, KeyEffect::kStructure},
      {"backspace join refused above 80", {a40, c50}, 50, kHome + kBack, {a40, c50}, 1, 0, KeyEffect::kNone},
      {"backspace on the first line start", {"ab"}, 50, kHome + kBack, {"ab"}, 0, 0, KeyEffect::kNone},
      {"delete at the end joins", {a40, b40}, 50, kUp + kEnd + kDel, {a40 + b40}, 0, 40, KeyEffect::kStructure},
      {"delete join refused above 80", {c50, a40}, 50, kUp + kEnd + kDel, {c50, a40}, 0, 50, KeyEffect::kNone},
      {"Enter splits at the cursor", {"abcd"}, 50, kLeft + kLeft + kEnter, {"ab", "cd"}, 1, 0,
       KeyEffect::kStructure},
      {"Enter at the limit rings", {"a", "b"}, 2, kEnter, {"a", "b"}, 1, 1, KeyEffect::kBell},
      {"Enter on /S saves", {"text"}, 50, kEnter + text("/s") + kEnter, {"text", ""}, 1, 0, KeyEffect::kSave},
      {"Enter on /S with text before is a split", {"x/S"}, 50, kEnter, {"x/S", ""}, 1, 0, KeyEffect::kStructure},
      {"Ctrl-F inserts an empty line at the cursor", {"a", "b"}, 50, Keys{6}, {"a", "", "b"}, 1, 0,
       KeyEffect::kStructure},
      {"Ctrl-F at the limit", {"a", "b"}, 2, Keys{6}, {"a", "b"}, 1, 1, KeyEffect::kNone},
      {"Ctrl-Y then Ctrl-G moves a line", {"a", "b", "c"}, 50, kUp + kUp + Keys{25} + kDown + Keys{7},
       {"b", "a", "c"}, 1, 0, KeyEffect::kStructure},
      {"Ctrl-Y on the last line clips the cursor", {"a", "b"}, 50, Keys{25}, {"a"}, 0, 0, KeyEffect::kStructure},
      {"Ctrl-Y on a single line empties it", {"only"}, 50, Keys{25} + Keys{7}, {"only", ""}, 0, 0,
       KeyEffect::kStructure},
      {"Ctrl-G with an empty buffer inserts an empty line", {"a"}, 50, Keys{7}, {"", "a"}, 0, 0,
       KeyEffect::kStructure},
      {"Ctrl-X empties the line", {"a", "bcd"}, 50, Keys{24}, {"a", ""}, 1, 0, KeyEffect::kLine},
      {"Up keeps the wanted column", {"abcdef", "ab", "abcdef"}, 50, kUp + kUp, {"abcdef", "ab", "abcdef"}, 0, 6,
       KeyEffect::kCursor},
      {"Up clips the column", {"abcdef", "ab", "abcdef"}, 50, kUp, {"abcdef", "ab", "abcdef"}, 1, 2,
       KeyEffect::kCursor},
      {"wanted column counts screen columns", {"\3A\3Babcd", "abcd"}, 50, kUp, {"\3A\3Babcd", "abcd"}, 0, 8,
       KeyEffect::kCursor},
      {"Left at column 0 goes to the previous end", {"ab", "c"}, 50, kHome + kLeft, {"ab", "c"}, 0, 2,
       KeyEffect::kCursor},
      {"Right at the end goes to the next line", {"ab", "c"}, 50, kUp + kEnd + kRight, {"ab", "c"}, 1, 0,
       KeyEffect::kCursor},
      {"Escape then a key does nothing", {"a"}, 50, kEsc + text("b"), {"a"}, 0, 1, KeyEffect::kNone},
      {"Escape twice opens the menu", {"a"}, 50, kEsc + kEsc, {"a"}, 0, 1, KeyEffect::kMenu},
      {"control keys and codes above 255 are ignored", {"a"}, 50, Keys{2, 3, 9, 10, 255, 300}, {"a"}, 0, 1,
       KeyEffect::kNone},
      {"Ctrl-L redraws, Ctrl-Z helps", {"a"}, 50, Keys{12, 26}, {"a"}, 0, 1, KeyEffect::kHelp},
  };
  for (const Case& c : cases) {
    FullScreenState s;
    fs_start(s, c.start, c.limit, 21);
    KeyEffect last = KeyEffect::kNone;
    for (int key : c.keys) last = apply_key(s, key);
    EXPECT_EQ(s.lines, c.lines) << c.name;
    EXPECT_EQ(s.line, c.line) << c.name;
    EXPECT_EQ(s.column, c.column) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
    for (const std::string& l : s.lines) EXPECT_LE(l.size(), kEditorLineBytes) << c.name;
  }
}

TEST(FullScreenKeys, InsertToggles) {
  FullScreenState s;
  fs_start(s, {}, 50, 21);
  EXPECT_TRUE(s.insert);
  apply_key(s, kKeyInsert);
  EXPECT_FALSE(s.insert);
  apply_key(s, 15);  // Ctrl-O
  EXPECT_TRUE(s.insert);
}

// Page keys move by the text rows and the view follows the cursor.
TEST(FullScreenKeys, PagesAndView) {
  TextLines twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(std::to_string(i));
  struct Case {
    const char* name;
    Keys keys;
    int line;
    int top;
  };
  const Case cases[] = {
      {"start shows the last line", {}, 19, 15},
      {"Page Up", {kKeyPageUp}, 14, 14},
      {"Ctrl-U stops at the first line", {21, 21, 21, 21, 21}, 0, 0},
      {"Page Down stops at the last line", {kKeyPageUp, kKeyPageUp, kKeyPageDown, kKeyPageDown}, 19, 15},
      {"Ctrl-N from the top", {kKeyPageUp, kKeyPageUp, kKeyPageUp, kKeyPageUp, 14}, 5, 1},
      {"Up inside the view does not scroll", {kKeyUp, kKeyUp}, 17, 15},
  };
  for (const Case& c : cases) {
    FullScreenState s;
    fs_start(s, twenty, 50, 5);
    for (int key : c.keys) {
      apply_key(s, key);
      scroll_to_cursor(s);
    }
    EXPECT_EQ(s.line, c.line) << c.name;
    EXPECT_EQ(s.top, c.top) << c.name;
  }
}

TEST(FullScreenKeys, StatusColumnIgnoresHeartCodes) {
  EXPECT_EQ(screen_column("\3Aab\3Bc", 7), 3);
  EXPECT_EQ(screen_column("\3Aab\3Bc", 2), 0);
  EXPECT_EQ(screen_column("abc", 99), 3);
}

TEST(FullScreenKeys, UploadedLines) {
  struct Case {
    const char* name;
    TextLines start;
    int limit;
    TextLines more;
    TextLines lines;
  };
  const Case cases[] = {
      {"an empty text takes the first line", {}, 50, {"u1", "u2"}, {"u1", "u2"}},
      {"appended after text", {"mine"}, 50, {"u1"}, {"mine", "u1"}},
      {"stops at the limit", {"a"}, 3, {"1", "2", "3", "4"}, {"a", "1", "2"}},
      {"cut to 80", {"a"}, 5, {std::string(90, 'q')}, {"a", std::string(80, 'q')}},
  };
  for (const Case& c : cases) {
    FullScreenState s;
    fs_start(s, c.start, c.limit, 21);
    append_lines(s, c.more);
    EXPECT_EQ(s.lines, c.lines) << c.name;
  }
}

}  // namespace
}  // namespace tarq
