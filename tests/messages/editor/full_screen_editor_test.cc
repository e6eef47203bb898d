#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../../session/services_scope.h"
#include "core/platform/fs.h"
#include "editor_fixture.h"
#include "messages/editor/editor.h"

namespace tarq {
namespace {

using editor_test::EditorSession;
using editor_test::repeat;

class FullScreenEditor : public EditorSession {};

const std::string kEscEsc = "\x1b\x1b";

// Whole runs through edit_text: how the editor ends and what it hands back.
TEST_F(FullScreenEditor, EndsAndResults) {
  struct Case {
    const char* name;
    TextLines start;
    std::string keys;
    int result;
    TextLines lines;
    std::string shown;
  };
  const Case cases[] = {
      {"/S on its own line saves", {}, "hello\r/S\r", 1, {"hello"}, ""},
      {"menu S saves, trailing empty lines dropped", {}, "a\r\r\r" + kEscEsc + "s", 1, {"a"},
       "S)ave A)bort U)pload Text C)ontinue:"},
      {"only empty lines save as none", {}, "\r\r" + kEscEsc + "S", 1, {}, ""},
      {"abort confirmed", {"given"}, "x" + kEscEsc + "Ay", 0, {"givenx"}, "Abort: Confirm?"},
      {"abort refused, then saved", {}, "x" + kEscEsc + "An" + "\r/S\r", 1, {"x"}, ""},
      {"menu C, Enter and Escape continue", {}, kEscEsc + "c" + kEscEsc + "\r" + kEscEsc + "\x1b" + "ok" + kEscEsc + "S",
       1, {"ok"}, ""},
      {"other menu keys are ignored", {}, kEscEsc + "xyz" + "S", 1, {}, ""},
      {"upload without a receiver", {"t"}, kEscEsc + "U" + " " + kEscEsc + "S", 1, {"t"},
       "Uploading is not available."},
      {"help falls back to one line", {}, "\x1a" " " "/S\r", 1, {}, "ESC twice for the menu."},
  };
  for (const Case& c : cases) {
    SetUp();
    full_screen();
    type(c.keys);
    TextLines lines = c.start;
    EXPECT_EQ(edit_text(ctx(), "Subject", lines, 50), c.result) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    const std::string out = seen();
    if (!c.shown.empty()) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.name << ":\n" << out;
    }
  }
}

// Only ANSI callers who chose it, in video mode 1 or 2, get the full-screen editor.
TEST_F(FullScreenEditor, ChosenBySettings) {
  struct Case {
    const char* name;
    int ansi, video_mode, flag;
    bool full_screen;
  };
  const Case cases[] = {
      {"ANSI", 1, 1, 1, true},
      {"ANSI enhanced", 1, 2, 1, true},
      {"setting off", 1, 1, 0, false},
      {"no ANSI", 0, 1, 1, false},
      {"other video mode", 1, 3, 1, false},
  };
  for (const Case& c : cases) {
    SetUp();
    ctx().terminal.ansi = c.ansi;
    ctx().terminal.video_mode = c.video_mode;
    if (c.flag) ctx().user.flags |= kUserFlagFullScreenEditor;
    type("/S\r");
    TextLines lines;
    edit_text(ctx(), "T", lines, 50);
    const std::string out = seen();
    EXPECT_EQ(out.find("[ESC] Twice/Menu") != std::string::npos, c.full_screen) << c.name;
    EXPECT_EQ(out.find("/S=Save") != std::string::npos, !c.full_screen) << c.name;
  }
}

// The screen: title on row 1, a rule on row 2, text from row 3, the status line on the last row (sized from the
// caller's screen, 24 rows when it is 9 or fewer, at most 60).
TEST_F(FullScreenEditor, LayoutFollowsScreenHeight) {
  struct Case {
    int height;
    int status_row;
  };
  const Case cases[] = {{24, 24}, {50, 50}, {9, 24}, {5, 24}, {61, 60}, {100, 60}};
  for (const Case& c : cases) {
    SetUp();
    full_screen(c.height);
    screen_.clear();
    mark_ = 0;
    TextLines lines;
    int result = -1;
    start([&] { result = edit_text(ctx(), "My Title", lines, 50); });
    const std::string status = "\33[" + std::to_string(c.status_row) + ";1H";
    EXPECT_TRUE(wait_for(status + "Line 1/1  Col 1  Ins")) << c.height << screen_;
    type("ab");
    EXPECT_TRUE(wait_for("Line 1/1  Col 3  Ins")) << c.height;
    type("\x10" "c");  // a heart code takes no column
    EXPECT_TRUE(wait_for("ab\33[0;1;37;41m")) << c.height << screen_;
    EXPECT_TRUE(wait_for("Line 1/1  Col 3  Ins")) << c.height;
    type("d\rX");
    EXPECT_TRUE(wait_for("Line 2/2  Col 2  Ins")) << c.height;
    type("\x1b\x1bS");
    join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, (TextLines{"ab\3Cd", "X"})) << c.height;
    EXPECT_NE(screen_.find("\33[1;1H\33[0;37;40mMy Title [ESC] Twice/Menu ^Z=Help"), std::string::npos) << c.height;
    EXPECT_NE(screen_.find("\33[2;1H" + repeat('-', 80)), std::string::npos) << c.height;
    EXPECT_EQ(screen_.find("\33[" + std::to_string(c.status_row + 1) + ";1H"), std::string::npos) << c.height;
  }
}

// A paste: every key costs about the same output however long the text grows; no full redraw per key.
TEST_F(FullScreenEditor, PasteOutputStaysSmall) {
  full_screen();
  std::string paste;
  while (paste.size() < 10000) paste += "the quick brown fox jumps over the lazy dog ";
  type(paste + kEscEsc + "S");
  TextLines lines;
  std::string out;
  std::thread reader([&] {
    // Read while the editor writes, so its sends never wait on a full socket.
    for (int quiet = 0; quiet < 20;) {
      std::string more = testing_support::read_available(pair_.client.get(), 100);
      if (more.empty()) ++quiet; else quiet = 0, out += more;
    }
  });
  EXPECT_EQ(edit_text(ctx(), "T", lines, 200), 1);
  flush_output(ctx());
  reader.join();
  ASSERT_GT(lines.size(), 100u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 79u);
    joined += l + " ";
  }
  ASSERT_EQ(joined.size(), paste.size() + 1);
  EXPECT_EQ(joined, paste + " ");
  EXPECT_LT(out.size(), paste.size() * 30) << "bytes sent for a paste of " << paste.size();
}

std::string g_upload_text;
std::string g_upload_folder;
std::string receive_test_upload(Context&, const std::string& folder) {
  g_upload_folder = folder;
  if (g_upload_text.empty()) return "";
  std::string path = folder + "/UP.TXT";
  write_file_atomic(path, g_upload_text);
  return path;
}

TEST_F(FullScreenEditor, UploadAppendsTheReceivedText) {
  struct Case {
    const char* name;
    TextLines start;
    std::string upload;
    TextLines lines;
  };
  const Case cases[] = {
      {"into an empty text", {}, "one  \r\ntwo\t\r\n", {"one", "two"}},
      {"after the text", {"mine"}, "up\n", {"mine", "up"}},
      {"nothing arrived", {"mine"}, "", {"mine"}},
  };
  testing_support::ServicesScope uploads([](Services& s) { s.text_upload_receiver = receive_test_upload; });
  for (const Case& c : cases) {
    SetUp();
    full_screen();
    g_upload_text = c.upload;
    type(kEscEsc + "U" + kEscEsc + "S");
    TextLines lines = c.start;
    EXPECT_EQ(edit_text(ctx(), "T", lines, 50), 1) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(g_upload_folder, dir_ + "/temp/NODE9") << c.name;
    EXPECT_TRUE(is_directory(g_upload_folder)) << c.name;
    EXPECT_FALSE(file_exists(g_upload_folder + "/UP.TXT")) << c.name << ": the received file is deleted";
  }
}

}  // namespace
}  // namespace tarq
