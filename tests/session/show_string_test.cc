#include "session/show_string.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "services_scope.h"
#include "session/string_table.h"
#include "session_capture.h"
#include "strings_fixture.h"

namespace tarq {
namespace {

using strings_test::BoardFolder;
using strings_test::SessionCapture;

class ShowString : public BoardFolder {
 protected:
  void SetUp() override {
    BoardFolder::SetUp();
    write("text/DEFAULT.S",
          "Default\n~5\ndefault five<\n~6\ndefault six\n~9\n!Greet rest of line\n"
          "~10\n!9lives\n~11\n\"Pick one\" %s/%s<\n");
    write("text/PIRATE.S", "Pirate\n~6\nArr six\n");
    write("main/LANGUAGE.CFG", "PIRATE\n");
    ASSERT_EQ(load_string_tables(), 2);
  }
  void TearDown() override {
    publish_string_tables(std::make_shared<StringTables>());
    BoardFolder::TearDown();
  }
  SessionCapture session;
};

TEST_F(ShowString, ChoosesLanguageThenDefaultThenBuiltIn) {
  struct Case {
    bool logged_on;
    int language;
    int number;
    const char* builtin;
    std::string expected;
  };
  const Case cases[] = {
      {true, 1, 6, "b", "Arr six\r\n"},
      {true, 1, 5, "b", "default five"},  // missing in the language set
      {true, 1, 7, "built in", "built in\r\n"},
      {false, 1, 6, "b", "default six\r\n"},  // language counts once logged on
      {true, 2, 6, "b", "default six\r\n"},   // beyond the loaded sets
      {true, -3, 6, "b", "default six\r\n"},
      {true, 0, 600, "out of range", "out of range\r\n"},
      {true, 0, 0, "zero<", "zero"},
      {true, 0, 7, "", "\r\n"},
      {true, 0, 7, "\"keep<\"", "keep<\r\n"},
  };
  for (const Case& c : cases) {
    session->logged_on = c.logged_on;
    session->user.language = c.language;
    EXPECT_EQ(show_string(*session, c.number, c.builtin), 0);
    EXPECT_EQ(session.take(), c.expected) << c.number << " lang " << c.language;
  }
  EXPECT_EQ(string_text(*session, 11, "x", {"a", "b", "c"}), "Pick one a/b");
  EXPECT_EQ(show_string(*session, 7, std::string_view()), 0);  // no text at all
  EXPECT_EQ(session.take(), "");
}

TEST_F(ShowString, ArgumentsAndAbort) {
  EXPECT_EQ(show_string(*session, 11, "unused", {"x"}), 0);
  EXPECT_EQ(session.take(), "Pick one x/");
  EXPECT_EQ(show_string(*session, 20, "%s+%s=%s"), 0);
  EXPECT_EQ(session.take(), "+=\r\n");
  session->output.aborted = 1;
  EXPECT_EQ(show_string(*session, 6, "b"), 0);
  EXPECT_EQ(session.take(), "");
}

int g_hook_calls = 0;
std::string g_hook_name;
int record_script(Context&, std::string_view name) {
  g_hook_calls++;
  g_hook_name = std::string(name);
  return 77;
}

TEST_F(ShowString, ScriptStrings) {
  // Without a script engine the text shows nothing.
  EXPECT_EQ(show_string(*session, 9, "b"), -1);
  EXPECT_EQ(session.take(), "");

  testing_support::ServicesScope scripts([](Services& s) { s.string_script = record_script; });
  struct Case {
    int number;
    const char* builtin;
    const char* script;  // nullptr: shown as text
    const char* shown;   // what the caller sees when shown as text
  };
  const Case cases[] = {
      {9, "b", "Greet", ""},
      {10, "b", nullptr, "!9lives\r\n"},  // "!" and a digit is text
      {30, "!ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO", ""},
      {31, "!up/../../etc", "up", ""},
      {32, "!", nullptr, "!\r\n"},
  };
  for (const Case& c : cases) {
    g_hook_calls = 0;
    int result = show_string(*session, c.number, c.builtin);
    std::string out = session.take();
    if (c.script) {
      EXPECT_EQ(result, 77) << c.number;
      EXPECT_EQ(g_hook_name, c.script);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(result, 0) << c.number;
      EXPECT_EQ(g_hook_calls, 0);
      EXPECT_EQ(out, c.shown) << c.number;
    }
  }
}

TEST_F(ShowString, GraphicStringFiles) {
  write("text/R6.RIP", "*!|<%%text%%>|%%text%%");
  write("main/R6.QXG", "Q:%%text%%");
  write("text/DEFAULT.S", "\n~6\n\003" "5Hi %s\nthere<\n");
  load_string_tables();

  session->terminal.video_mode = 3;
  ASSERT_EQ(::write(session.peer, "k", 1), 1);  // the key the file awaits
  EXPECT_EQ(show_string(*session, 6, "b", {"Bo"}), 'k');
  EXPECT_EQ(session.take(), "!|<Hi Bothere>|Hi Bothere");

  session->terminal.video_mode = 4;
  EXPECT_EQ(show_string(*session, 6, "b", {"Bo"}), 0);
  EXPECT_EQ(session.take(), "Q:Hi Bothere");

  session->terminal.video_mode = 1;  // other modes print the text
  EXPECT_EQ(show_string(*session, 6, "b", {"Bo"}), 0);
  EXPECT_EQ(session.take(), "Hi Bo\r\nthere");

  session->terminal.video_mode = 3;  // no file for this number
  EXPECT_EQ(show_string(*session, 7, "plain"), 0);
  EXPECT_EQ(session.take(), "plain\r\n");
}

}  // namespace
}  // namespace tarq
