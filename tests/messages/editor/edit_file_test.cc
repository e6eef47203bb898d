#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/platform/fs.h"
#include "editor_fixture.h"
#include "messages/editor/editor.h"

namespace tarq {
namespace {

using editor_test::EditorSession;
using editor_test::repeat;

class EditFile : public EditorSession {
 public:
  std::string read(const std::string& path) { return read_whole_file(path).value_or("<missing>"); }
};

std::string many_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "l" + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(EditFile, LoadsEditsAndSaves) {
  struct Case {
    const char* name;
    bool exists;
    std::string content;
    std::string keys;
    std::string after;  // "<missing>" when no file is left
    std::string shown;
  };
  const Case cases[] = {
      {"a missing file is created", false, "", "line one\r/S\r", "line one\r\n", "Saved "},
      {"lines loaded, trailing blanks go, CR LF written", true, "one  \ntwo\r\nthree\n", "/D\rfour\r/S\r",
       "one\r\ntwo\r\nfour\r\n", "Saved "},
      {"abort leaves the file", true, "keep\n", "more\r/A\ry", "keep\n", ""},
      {"200 lines fit and save at once", true, many_lines(200), "", many_lines(200), "Saved "},
      {"trailing empty lines do not count", true, many_lines(200) + "\r\n\r\n\r\n", "", many_lines(200),
       "Saved "},
      {"more than 200 lines are refused", true, many_lines(201), "", many_lines(201), "more than 200 lines"},
      {"a line over 80 characters is refused", true, "ok\n" + repeat('x', 81) + "\n", "",
       "ok\n" + repeat('x', 81) + "\n", "longer than 80"},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string path = dir_ + "/NOTE.TXT";
    if (c.exists) {
      ASSERT_EQ(write_file_atomic(path, c.content), 0);
    }
    type(c.keys);
    edit_file(ctx(), path);
    EXPECT_EQ(read(path), c.after) << c.name;
    const std::string out = seen();
    if (!c.shown.empty()) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.name << ":\n" << out;
    }
    EXPECT_EQ(get_key(ctx(), 100), -1) << c.name << ": the refused file must not open the editor";
  }
}

TEST_F(EditFile, TitleIsTheBareName) {
  full_screen();
  type("x\r/S\r");
  edit_file(ctx(), dir_ + "/MENU.FB");
  const std::string out = seen();
  EXPECT_NE(out.find("MENU.FB [ESC]"), std::string::npos) << out;
  EXPECT_EQ(out.find(dir_ + "/MENU.FB [ESC]"), std::string::npos) << out;
}

TEST_F(EditFile, UnableToWrite) {
  const std::string path = dir_ + "/no-such-folder/NOTE.TXT";
  type("text\r/S\r");
  edit_file(ctx(), path);
  const std::string out = seen();
  EXPECT_NE(out.find("Unable to write " + path + "."), std::string::npos) << out;
  EXPECT_EQ(out.find("Saved"), std::string::npos) << out;
}

// A replaced file keeps its permissions; the configuration, which holds
// secrets, is private whatever it was; a new file is private, as is
// everything the board creates.
TEST_F(EditFile, SavedFileKeepsItsPermissions) {
  struct Case {
    const char* name;
    int before;  // -1: no file yet
    unsigned after;
  };
  const Case cases[] = {
      {"TARQ.INI", 0600, 0600},
      {"tarq.ini", 0644, 0600},
      {"SECRET.TXT", 0600, 0600},
      {"SHARED.TXT", 0664, 0664},
      {"NEW.TXT", -1, 0600},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    if (c.before >= 0) {
      ASSERT_EQ(write_file_atomic(path, "[Paths]\r\n", static_cast<unsigned>(c.before)), 0);
    }
    type("Key=1\r/S\r");
    edit_file(ctx(), path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.after) << c.name;
    EXPECT_EQ(read(path), c.before >= 0 ? "[Paths]\r\nKey=1\r\n" : "Key=1\r\n") << c.name;
  }
}

}  // namespace
}  // namespace tarq
