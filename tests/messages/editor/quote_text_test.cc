#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "messages/editor/editor.h"

namespace tarq {
namespace {

using editor_test::EditorSession;

class QuoteText : public EditorSession {};

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(QuoteText, Dialog) {
  struct Case {
    const char* name;
    std::string source;
    TextLines start;
    int limit;
    std::string keys;
    TextLines lines;
  };
  const Case cases[] = {
      {"add, skip, Enter adds", "a\r\nb\r\nc  \r\n", {}, 50, "AS\r", {"> a", "> c"}},
      {"quit ends", "a\nb\nc\n", {"mine"}, 50, "AQ", {"mine", "> a"}},
      {"next page", numbered(25), {}, 50, "SNAQ", {"> line 11"}},
      {"after ten lines a new page", numbered(12), {}, 50, "SSSSSSSSSSA" "Q", {"> line 11"}},
      {"the last line ends it", "x\ny\n", {}, 50, "SA", {"> y"}},
      {"restart drops every line, given ones too", "a\nb\n", {"mine"}, 50, "ARA" "Q", {"> a"}},
      {"the limit ends it", numbered(5), {"mine"}, 3, "AA", {"mine", "> line 1", "> line 2"}},
      {"a full text quotes nothing", "a\n", {"1", "2"}, 2, "", {"1", "2"}},
      {"quoted line cut to 80", std::string(90, 'z') + "\n", {}, 50, "A", {"> " + std::string(78, 'z')}},
      {"empty source", "", {"mine"}, 50, "", {"mine"}},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.keys);
    TextLines lines = c.start;
    quote_text(ctx(), c.source, lines, c.limit);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(get_key(ctx(), 100), -1) << c.name << ": every key typed is used, none more";
  }
}

TEST_F(QuoteText, ShowsLinesAndMenu) {
  type("AQ");
  TextLines lines;
  quote_text(ctx(), "first line\nsecond\n", lines, 50);
  const std::string out = seen();
  EXPECT_NE(out.find("[ Quoted Text ]"), std::string::npos) << out;
  EXPECT_NE(out.find("first line\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-(A)dd Line-(S)kip Line-(N)ext Page-(Q)uit-(R)estart-"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarq
