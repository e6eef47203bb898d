#include "session/display_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "session_capture.h"
#include "strings_fixture.h"

namespace tarq {
namespace {

using strings_test::BoardFolder;
using strings_test::SessionCapture;

TEST(DisplayText, SecurityLinesCtrlZAndLongLines) {
  struct Case {
    const char* name;
    std::string text;
    int level;
    bool rule;
    std::string expected;
  };
  const std::string long_line(5000, 'x');
  const Case cases[] = {
      {"level line shown to higher level", "a\n!200secret\nb\n", 255, true, "a\r\n" "secret\r\nb\r\n"},
      {"level line shown at exact level", "!200secret\n", 200, true, "secret\r\n"},
      {"level line hidden from lower level", "a\n!200secret\nb\n", 10, true, "a\r\nb\r\n"},
      {"rule off shows the line whole", "!200secret\n", 10, false, "!200secret\r\n"},
      {"short or non-digit prefix is text", "!20\n!2x0y\n", 10, true, "!20\r\n!2x0y\r\n"},
      {"Ctrl-Z ends the text", "one\ntw\032o\nthree\n", 10, true, "one\r\ntw"},
      {"Ctrl-Z in a hidden line is skipped with it", "!255\032\nnext\n", 10, true, "next\r\n"},
      {"last line without LF", "one\ntwo", 10, true, "one\r\ntwo"},
      {"empty lines kept", "\n\n", 10, true, "\r\n\r\n"},
      {"CR LF file", "a\r\n!100b\r\n", 100, true, "a\r\nb\r\n"},
      {"long line continues", long_line + "\n", 10, true, long_line + "\r\n"},
  };
  for (const Case& c : cases) {
    SessionCapture s;
    s->user.security_level = c.level;
    display_text(*s, c.text, c.rule);
    EXPECT_EQ(s.take(), c.expected) << c.name;
  }
}

TEST(DisplayText, AbortedShowsNothing) {
  SessionCapture s;
  s->output.aborted = 1;
  display_text(*s, "one\ntwo\n", true);
  EXPECT_EQ(s.take(), "");
}

class DisplayFiles : public BoardFolder {};

TEST_F(DisplayFiles, RawAndTextFiles) {
  write("text/ART.Ans", "\033[31mred\nline\xff\003" "5\032after");
  write("text/NOTE.TXT", "\003" "5hi\n!200hidden\n");
  SessionCapture s;
  s->output.current_color = 7;
  s->output.line_count = 2;
  EXPECT_EQ(display_file(*s, dir + "/text/ART.Ans"), 1);
  // Sent as it is: no LF conversion or heart codes; 255 doubled for telnet.
  EXPECT_EQ(s.take(), "\033[31mred\nline\xff\xff\003" "5");
  EXPECT_EQ(s->output.line_count, 3);
  EXPECT_EQ(s->output.current_color, -1);

  EXPECT_EQ(show_text_file(*s, "note.txt"), 1);  // heart code dropped without ANSI
  EXPECT_EQ(s.take(), "hi\r\n");
  EXPECT_EQ(display_file(*s, dir + "/text/NONE.TXT"), 0);
  EXPECT_EQ(show_text_file(*s, "NONE.TXT"), 0);
}

// Files of random bytes show without a crash; raw ones arrive byte for byte.
TEST_F(DisplayFiles, RandomBytes) {
  std::mt19937 random(12345);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  std::replace(noise.begin(), noise.end(), '\032', 'z');
  // Plain lines among the noise must come through, in order, up to the
  // Ctrl-Z; the blank line before each absorbs a code cut off by the line end.
  std::vector<std::string> markers;
  for (int i = 0; i < 6; ++i) {
    markers.push_back("marker line " + std::to_string(i));
    noise.replace(static_cast<size_t>(i) * 11000 + 500, 0, "\n\n" + markers.back() + "\n");
  }
  noise[noise.find("marker line 5") - 10] = '\032';  // the end of the shown part
  write("text/NOISE.TXT", noise);
  write("text/NOISE.ANS", noise);
  SessionCapture s;
  s->terminal.ansi = 1;
  s->user.security_level = 100;
  EXPECT_EQ(show_text_file(*s, "NOISE.TXT"), 1);
  const std::string shown = s.take();
  size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    size_t found = shown.find(markers[i] + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << markers[i];
    at = found;
  }
  EXPECT_EQ(shown.find(markers[5]), std::string::npos) << "text after the Ctrl-Z was shown";
  std::string expected;
  for (char c : noise.substr(0, noise.find('\032'))) {
    expected += c;
    if (c == '\xff') expected += c;
  }
  s->terminal.ansi = 1;
  EXPECT_EQ(show_text_file(*s, "NOISE.ANS"), 1);
  EXPECT_EQ(s.take(), expected);
}

TEST_F(DisplayFiles, TextPathBeforeMain) {
  write("main/HELLO.TXT", "main\n");
  SessionCapture s;
  EXPECT_EQ(show_text_file(*s, "HELLO.TXT"), 1);
  EXPECT_EQ(s.take(), "main\r\n");
  write("text/hello.txt", "text\n");
  EXPECT_EQ(show_text_file(*s, "HELLO.TXT"), 1);
  EXPECT_EQ(s.take(), "text\r\n");
}

TEST_F(DisplayFiles, MenuExtensionByVideoMode) {
  struct Case {
    int mode;
    bool ansi;
    bool ansi_first;
    std::vector<const char*> present;
    const char* shown;  // nullptr: none
  };
  const Case cases[] = {
      {0, false, false, {"MNU", "ASC", "ANS"}, "MNU"},
      {0, false, false, {"ASC", "ANS"}, "ASC"},
      {0, false, true, {"MNU", "ANS"}, "MNU"},  // ASCII caller never gets ANS first
      {1, true, false, {"MNU", "ANS"}, "MNU"},
      {1, true, true, {"MNU", "ANS"}, "ANS"},
      {2, true, false, {"ANS", "ASC"}, "ANS"},
      {1, false, false, {"ANS", "ASC"}, "ASC"},  // ANSI mode with ANSI off
      {1, false, true, {"MNU", "ANS"}, "MNU"},
      {3, true, false, {"RIP", "MNU", "ANS"}, "RIP"},
      {3, true, false, {"MNU", "ANS"}, "MNU"},
      {3, true, true, {"MNU", "ANS"}, "ANS"},
      {4, true, false, {"QXG", "MNU"}, "QXG"},
      {4, true, true, {"MNU", "ANS", "QXG"}, "QXG"},
      {7, true, true, {"MNU", "ANS"}, "MNU"},
      {1, true, false, {"ASC", "TXT"}, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir + "/text");
    std::filesystem::create_directory(dir + "/text");
    for (const char* ext : c.present) write(std::string("text/MAIN.") + ext, ext);
    Config conf = cfg();
    conf.AnsiBeforeMnu = c.ansi_first;
    config_publish(conf);
    SessionCapture s;
    s->terminal.video_mode = c.mode;
    s->terminal.ansi = c.ansi;
    // Colour 0 already sent: the closing heart code sends nothing again.
    const HeartColor& h = cfg().HeartCodes[0];
    s->output.current_color = h.bold * 128 + h.bg * 8 + h.fg;
    std::string label = "mode " + std::to_string(c.mode) + (c.ansi ? " ansi" : "") +
                        (c.ansi_first ? " AnsiBeforeMnu" : "");
    EXPECT_EQ(show_menu_file(*s, "main"), c.shown ? 1 : 0) << label;
    std::string out = s.take();
    if (c.shown && c.ansi && (std::string(c.shown) == "ANS" || std::string(c.shown) == "RIP" ||
                              std::string(c.shown) == "QXG")) {
      // After a raw file the colour is unknown, so heart code 0 is sent again.
      EXPECT_TRUE(out.starts_with(c.shown) && out.size() > 3) << label << ": " << out;
    } else {
      EXPECT_EQ(out, c.shown ? c.shown : "") << label;
    }
  }
}

TEST_F(DisplayFiles, MenuSuppressesPausesAndFallsBackToMain) {
  write("main/LOGIN.MNU", "line1\nline2\nline3\n");
  SessionCapture s;
  s->user.page_length = 2;  // would pause after every line
  s->output.pause_suppressed = 0;
  EXPECT_EQ(show_menu_file(*s, "LOGIN"), 1);
  EXPECT_EQ(s.take(), "line1\r\nline2\r\nline3\r\n");
  EXPECT_EQ(s->output.pause_suppressed, 0);
  EXPECT_EQ(show_menu_file(*s, "NOSUCH"), 0);
}

TEST_F(DisplayFiles, RandomMessage) {
  auto line = [](std::string text) {
    text.resize(70, ' ');
    return text;
  };
  // One entry and a short tail that is ignored.
  write("main/RANDOM.CFG", line("First\tline  ") + line("") + line("Third\003" "5") + "tail");
  SessionCapture s;
  show_random_message(*s);
  EXPECT_EQ(s.take(), "First line\r\nThird 5\r\n");

  s->terminal.ansi = 1;
  show_random_message(*s);
  std::string out = s.take();
  EXPECT_TRUE(out.find("First line\r\nThird 5\r\n") != std::string::npos) << out;
  EXPECT_EQ(out.find('\003'), std::string::npos);  // control bytes became blanks

  write("main/RANDOM.CFG", std::string(209, 'x'));
  s->terminal.ansi = 0;
  show_random_message(*s);
  EXPECT_EQ(s.take(), "");
}

TEST_F(DisplayFiles, RandomMessagePicksEveryEntry) {
  std::string file;
  for (char c : std::string("ABC")) file += std::string(1, c) + std::string(209, ' ');
  write("text/random.cfg", file);  // found in Text when Main has none
  SessionCapture s;
  std::set<std::string> seen;
  for (int i = 0; i < 200 && seen.size() < 3; i++) {
    show_random_message(*s);
    seen.insert(s.take());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"A\r\n", "B\r\n", "C\r\n"}));
}

}  // namespace
}  // namespace tarq
