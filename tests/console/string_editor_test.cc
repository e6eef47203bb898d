#include "console/string_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/platform/console_keys.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {
namespace {

constexpr int kCtrlC = 3, kBackspace = 8, kEnter = 13, kCtrlY = 25;

// A description line, comments, strings (one with an empty body), "~0" and
// notes after it; the last line has no line end.
constexpr char kFile[] =
    "English strings for the board\r\n"
    "; comments before the first string\r\n"
    "~1 Greeting\r\n"
    "Hello there\r\n"
    "second line<\r\n"
    "~2\r\n"
    "~12\tLogon prompt\r\n"
    "Login: <\r\n"
    "~0\r\n"
    "notes that follow the end";

StringEditing loaded(const char* text = kFile) {
  StringEditing e;
  string_editing_set_text(e, text);
  return e;
}

std::vector<std::string> body(const StringEditing& e) {
  return std::vector<std::string>(e.lines.begin() + static_cast<std::ptrdiff_t>(string_body_first(e)),
                                  e.lines.begin() + static_cast<std::ptrdiff_t>(string_body_end(e)));
}

void keys(StringEditing& e, const std::vector<int>& ks) {
  for (int k : ks) string_editing_key(e, k, true);
}

std::vector<int> typed(const std::string& s) {
  std::vector<int> v;
  for (unsigned char ch : s) v.push_back(ch);
  return v;
}

TEST(StringFile, KeepsEveryLineAndIndexesOnlyRealMarkers) {
  StringEditing e = loaded();
  ASSERT_EQ(e.index.size(), 3u);
  EXPECT_EQ(string_editing_number(e, 0), 1);
  EXPECT_EQ(string_editing_number(e, 2), 12);
  EXPECT_EQ(string_marker_description(e.lines[e.index[2]]), "Logon prompt");
  EXPECT_EQ(string_marker_number("~0"), 0);
  EXPECT_EQ(string_marker_number("~x1"), 0);
  EXPECT_EQ(string_marker_number("x~1"), 0);
  // Written back unchanged apart from the line end the last line gains.
  EXPECT_EQ(string_editing_text(e), std::string(kFile) + "\r\n");
  // A final LF adds no empty line.
  EXPECT_EQ(loaded("~1\nA\n").lines.size(), 2u);
}

TEST(StringFile, EmptyBodyGetsOneLineWhenCurrentAndIsSavedSo) {
  StringEditing e = loaded();
  string_editing_select(e, 1);
  EXPECT_EQ(body(e), std::vector<std::string>{""});
  EXPECT_NE(string_editing_text(e).find("~2\r\n\r\n~12"), std::string::npos);
  EXPECT_EQ(e.index.size(), 3u);
}

struct KeyCase {
  const char* name;
  size_t string;           // which string is current
  std::vector<int> keys;
  std::vector<std::string> body;
  bool refused_tilde;      // a status message says why
};

class StringKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StringKeys, EditTheCurrentString) {
  const KeyCase& k = GetParam();
  StringEditing e = loaded();
  string_editing_select(e, k.string);
  keys(e, k.keys);
  EXPECT_EQ(body(e), k.body);
  EXPECT_EQ(!e.status.empty(), k.refused_tilde) << e.status;
  // No edit can add a marker: the strings stay the same three.
  EXPECT_EQ(e.index.size(), 3u);
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StringKeys,
    ::testing::Values(
        KeyCase{"TypeInsertsAtCursor", 0, typed("Oh, "), {"Oh, Hello there", "second line<"}, false},
        KeyCase{"TildeRefusedInFirstColumn", 0, typed("~"), {"Hello there", "second line<"}, false},
        KeyCase{"TildeTypedInSecondColumn", 0, std::vector<int>{kKeyRight, '~'}, {"H~ello there", "second line<"},
                false},
        KeyCase{"HeartCode", 2, std::vector<int>{kCtrlC, '5'}, {"\0035Login: <", "~0", "notes that follow the end"},
                false},
        // Ways round the first-column rule are refused too.
        KeyCase{"BackspaceExposingTilde", 1, typed("x~") + std::vector<int>{kKeyLeft, kBackspace}, {"x~"}, true},
        KeyCase{"DeleteExposingTilde", 1, typed("x~") + std::vector<int>{kKeyHome, kKeyDelete}, {"x~"}, true},
        KeyCase{"EnterBeforeTilde", 1, typed("ab~1") + std::vector<int>{kKeyLeft, kKeyLeft, kEnter}, {"ab~1"}, true},
        KeyCase{"EnterSplits", 0, std::vector<int>{kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kEnter},
                {"Hello", " there", "second line<"}, false},
        KeyCase{"BackspaceAtFirstLineStartDoesNothing", 0, std::vector<int>{kBackspace},
                {"Hello there", "second line<"}, false},
        KeyCase{"BackspaceJoinsLines", 0, std::vector<int>{kKeyDown, kBackspace}, {"Hello theresecond line<"}, false},
        KeyCase{"DeleteAtEndJoinsNext", 0, std::vector<int>{kKeyEnd, kKeyDelete}, {"Hello theresecond line<"}, false},
        KeyCase{"CtrlYOnlyLineEmpties", 1, typed("abc") + std::vector<int>{kCtrlY}, {""}, false},
        KeyCase{"CtrlYLastLine", 0, std::vector<int>{kKeyDown, kCtrlY}, {"Hello there"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringKeysLimit, LineHoldsAtMost250TypedCharacters) {
  StringEditing e = loaded();
  string_editing_select(e, 1);
  keys(e, typed(std::string(260, 'a')) + std::vector<int>{kCtrlC});
  EXPECT_EQ(body(e)[0].size(), kStringLineMax);
}

TEST(StringKeysDescription, ReplacesTheMarkerLine) {
  StringEditing e = loaded();
  string_editing_select(e, 2);
  string_editing_describe(e, "Asked at logon");
  EXPECT_EQ(e.lines[e.index[2]], "~12 Asked at logon");
  EXPECT_TRUE(e.modified);
}

class StringSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tarq-strings-XXXXXX";
    dir_ = mkdtemp(templ);
    path_ = join_path(dir_, "DEFAULT.S");
    ASSERT_EQ(write_file_atomic(path_, kFile), 0);
  }
  void TearDown() override {
    for (const DirEntry& d : list_folder(dir_)) file_delete(join_path(dir_, d.name));
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(StringSave, FirstSaveKeepsTheBackupLaterSavesLeaveIt) {
  StringEditing e = loaded();
  e.path = path_;
  string_editing_select(e, 0);
  keys(e, typed("A"));
  ASSERT_EQ(string_editing_save(e), 0);
  EXPECT_FALSE(e.modified);
  EXPECT_EQ(read_whole_file(join_path(dir_, "DEFAULT.BAK")).value_or(""), kFile);
  keys(e, typed("B"));
  ASSERT_EQ(string_editing_save(e), 0);
  EXPECT_EQ(read_whole_file(join_path(dir_, "DEFAULT.BAK")).value_or(""), kFile);
  const std::string now = read_whole_file(path_).value_or("");
  EXPECT_NE(now.find("\r\nABHello there\r\n"), std::string::npos);
  // Written through a temporary file that is gone afterwards.
  EXPECT_EQ(list_folder(dir_).size(), 2u);
}

TEST_F(StringSave, FailedSaveKeepsEditsAndFlag) {
  StringEditing e = loaded();
  e.path = join_path(dir_, "missing/DEFAULT.S");
  string_editing_select(e, 0);
  keys(e, typed("A"));
  EXPECT_EQ(string_editing_save(e), -1);
  EXPECT_TRUE(e.modified);
  EXPECT_EQ(string_backup_path("/x/DEFAULT.S"), "/x/DEFAULT.BAK");
}

}  // namespace
}  // namespace tarq
