#include <gtest/gtest.h>

#include <string>

#include "messages/editor/editor.h"
#include "messages/editor/text_lines.h"

namespace tarq {
namespace {

TEST(EditorText, SplitText) {
  struct Case {
    const char* name;
    std::string text;
    int limit;
    TextLines lines;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", 10, {"a", "b"}},
      {"LF and no final break", "a\nb", 10, {"a", "b"}},
      {"trailing white space removed", "a  \t\r\n\r\n  b \n", 10, {"a", "", "  b"}},
      {"empty", "", 10, {}},
      {"line limit", "1\n2\n3\n", 2, {"1", "2"}},
      {"cut to 80", std::string(85, 'x') + "\n", 10, {std::string(80, 'x')}},
      {"a heart code split by the cut goes whole", std::string(79, 'x') + "\3Ay\n", 10, {std::string(79, 'x')}},
      {"a heart code ending at 80 stays", std::string(78, 'x') + "\3Ay\n", 10, {std::string(78, 'x') + "\3A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_text(c.text, c.limit), c.lines) << c.name;
}

TEST(EditorText, JoinLines) {
  EXPECT_EQ(join_lines({}), "");
  EXPECT_EQ(join_lines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  const TextLines lines{"one", "", "\3Atwo"};
  EXPECT_EQ(split_text(join_lines(lines), 200), lines);
}

}  // namespace
}  // namespace tarq
