#include "session/text_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "session_capture.h"
#include "strings_fixture.h"

namespace tarq {
namespace {

using strings_test::BoardFolder;
using strings_test::SessionCapture;

class TextCodes : public BoardFolder {
 protected:
  void configure(Config& c) override {
    c.Topics = {TopicGroup{'A', 'M', "General"}, TopicGroup{'B', 'M', std::string(40, 'L')}};
    BaseDef base;
    base.Name = "Chatter";
    c.Bases = {base};
  }
  std::string expand(std::string_view text, std::vector<std::string_view> args = {}) {
    return expand_codes(*session, text, args);
  }
  void log_on() {
    session->logged_on = 1;
    session->user.handle = "Ada";
    session->menu_name = "MESSAGE";
    session->user.colors = {3, 12, 5, 35, 0, 0, 200};  // base, prompt, input, line, .., header
  }
  SessionCapture session;
};

TEST_F(TextCodes, CodesBeforeAndAfterLogon) {
  struct Case {
    const char* text;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"[%handle]", "[]", "[Ada]"},
      {"%b%p%l%h", "\003" "1\003" "2\003" "7\003" "4", "\003" "3\003" "C\003" "Z\003" "0"},
      {"%tl", "999", ""},  // minutes left are checked apart
      {"%z", "%z", "%z"},
      {"%%b", "%b", "%b"},
      {"%%%b", "%\003" "1", "%\003" "3"},
      {"100%", "100%", "100%"},
      {"%", "%", "%"},
      {"%H%Handle", "%H%Handle", "%H%Handle"},  // codes are lower case
      {"(%fb)", "()", "(MESSAGE)"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.before) << c.text;
  log_on();
  for (const Case& c : cases) {
    if (std::string_view(c.text) != "%tl") {
      EXPECT_EQ(expand(c.text), c.after) << c.text;
    }
  }
}

TEST_F(TextCodes, TopicAndBase) {
  struct Case {
    char group;
    int base;
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {'A', 0, "%topic/%subtopic", "General/Chatter"},
      {'A', 0, "[%ftopic]", "[General" + std::string(25, ' ') + "]"},
      {'A', 0, "[%fsubtopic]", "[Chatter" + std::string(25, ' ') + "]"},
      {'B', 0, "[%ftopic]", "[" + std::string(32, 'L') + "]"},
      {'B', 0, "%topic", std::string(40, 'L')},
      {0, -1, "[%topic][%subtopic]", "[][]"},
      {'Z', 1, "[%topic][%subtopic]", "[][]"},  // unknown group, base out of range
      {0, -1, "[%fsubtopic]", "[" + std::string(32, ' ') + "]"},
  };
  for (const Case& c : cases) {
    session->place.current_group = c.group;
    session->place.current_base = c.base;
    EXPECT_EQ(expand(c.text), c.expected) << c.text;
  }
}

TEST_F(TextCodes, ArgumentsNeverReadPastTheList) {
  struct Case {
    const char* text;
    std::vector<std::string_view> args;
    std::string expected;
  };
  const Case cases[] = {
      {"%s-%s", {"a", "b", "c"}, "a-b"},
      {"[%s]", {}, "[]"},
      {"%s %s %s", {"only"}, "only  "},
      {"%%s %s", {"x"}, "%s x"},  // %%s takes no argument
      {"%subtopic %s", {"x"}, " x"},
      {"%s%s%s%s%s%s%s%s%s", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "12345678"},
      {"%s", {std::string_view()}, ""},  // a none argument
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text, c.args), c.expected) << c.text;

  EXPECT_EQ(count_text_args("%s %%s %subtopic %s %"), 2);
  EXPECT_EQ(count_text_args("%s%s%s%s%s%s%s%s%s%s"), kMaxTextArgs);
  EXPECT_EQ(count_text_args("%%%s"), 1);
}

TEST_F(TextCodes, ResultFitsTheBuffer) {
  std::string big(10000, 'y');
  EXPECT_EQ(expand("%s", {big}).size(), kExpandBufferSize - 1);
  EXPECT_EQ(expand_codes(*session, "abc%sdef", std::vector<std::string_view>{"XYZ"}, 5), "abcX");
  EXPECT_EQ(expand_codes(*session, "abc", {}, 0), "");
  EXPECT_EQ(heart_code(-1), std::string("\003" "0"));
  EXPECT_EQ(heart_code(10), std::string("\003" "A"));
}

}  // namespace
}  // namespace tarq
