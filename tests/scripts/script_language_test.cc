// The script language without a session: the line grammar, argument
// splitting, labels, numbers and the expression evaluator.

#include <gtest/gtest.h>

#include <string>

#include "scripts/script_program.h"
#include "scripts/script_values.h"

namespace tarq {
namespace {

class NoSystem : public SystemVariables {
 public:
  std::string read(int n) override { return n == 12 ? "7" : ""; }
};

TEST(ScriptLoad, LinesAreCleanedAndNumberedInFileOrder) {
  ScriptProgram p = parse_script("TEST", "  print 1 \r\n\tSTART:\r\n\nx = 1\x1a junk\nlast");
  ASSERT_EQ(p.lines.size(), 5u);
  EXPECT_EQ(p.lines[0], "print 1");
  EXPECT_EQ(p.lines[1], "START:");
  EXPECT_EQ(p.lines[2], "");
  EXPECT_EQ(p.lines[3], "x = 1");
  EXPECT_EQ(p.lines[4], "last");
  EXPECT_EQ(find_label(p, "start"), 1);
  EXPECT_EQ(find_label(p, " start: "), 1);
  EXPECT_EQ(find_label(p, "nowhere"), -1);
}

TEST(ScriptLoad, LineKinds) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* keyword;
    const char* argument;
  } cases[] = {
      {"' a comment", LineKind::kComment, "", ""},
      {"; another", LineKind::kComment, "", ""},
      {"LOOP1:", LineKind::kLabel, "", ""},
      {"say \"hi\":", LineKind::kStatement, "SAY", "\"hi\":"},
      {"? \"x\"", LineKind::kPrint, "", "\"x\""},
      {"A = 5", LineKind::kAssignment, "LET", "A = 5"},
      {"A=5", LineKind::kAssignment, "LET", "A=5"},
      {"$3 = \"x\"", LineKind::kAssignment, "LET", "$3 = \"x\""},
      {"!54 = 20", LineKind::kAssignment, "LET", "!54 = 20"},
      {"let A = 5", LineKind::kStatement, "LET", "A = 5"},
      {"readNewMsg  all", LineKind::kStatement, "READNEWMSG", "all"},
  };
  for (const Case& c : cases) {
    ScriptLine l = classify_line(c.line);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    EXPECT_EQ(l.keyword, c.keyword) << c.line;
    EXPECT_EQ(std::string(l.argument), c.argument) << c.line;
  }
}

TEST(ScriptLoad, ArgumentsSplitOutsideQuotesAndParentheses) {
  ArgumentList a = split_arguments(" A, \"x, y\", (1, 2) , B ", 34, false);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], "A");
  EXPECT_EQ(a[1], "\"x, y\"");
  EXPECT_EQ(a[2], "(1, 2)");
  EXPECT_EQ(a[3], "B");

  ArgumentList p = split_arguments("\"a\"; \"b\"", 34, true);
  EXPECT_EQ(p.size(), 2u);
  EXPECT_FALSE(p.ended_with_semicolon);
  ArgumentList q = split_arguments("\"a\";  ", 34, true);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(q.ended_with_semicolon);
  EXPECT_EQ(split_arguments("1,2,3,4", 2, false).size(), 2u) << "later pieces are dropped";
  EXPECT_EQ(split_arguments("A,", 34, false).size(), 1u) << "a final empty piece does not count";
  EXPECT_EQ(split_arguments("", 34, false).size(), 0u);
}

TEST(ScriptLoad, NameArguments) {
  EXPECT_EQ(name_kind("A"), NameKind::kVariable);
  EXPECT_EQ(name_kind("b7 rest"), NameKind::kVariable);
  EXPECT_EQ(name_kind("MENU2"), NameKind::kLiteral);
  EXPECT_EQ(literal_name("MENU2 more"), "MENU2");
  EXPECT_EQ(name_kind("\"MENU\" % A"), NameKind::kExpression);
  EXPECT_EQ(name_kind("$1"), NameKind::kExpression);
}

TEST(ScriptValues, NumbersReadAndWriteBack) {
  EXPECT_TRUE(is_number(" 12 "));
  EXPECT_TRUE(is_number("-1.5e3"));
  EXPECT_TRUE(is_number("inf"));
  EXPECT_FALSE(is_number(""));
  EXPECT_FALSE(is_number("12abc"));
  EXPECT_FALSE(is_number("0x10")) << "hexadecimal is no number here";
  EXPECT_EQ(numeric_value("12abc"), 12);
  EXPECT_EQ(numeric_value("abc"), 0);
  EXPECT_EQ(format_number(7), "7");
  EXPECT_EQ(format_number(1.0 / 3), "0.333333");
  EXPECT_EQ(format_number(-0.0), "0");
  EXPECT_EQ(format_number(1e15), "1e+15");
}

TEST(ScriptValues, ExpressionTable) {
  ScriptVariables vars;
  NoSystem system;
  vars.letters[0] = "1";        // A
  vars.letters[10] = "2";       // B
  vars.letters[5] = "x";        // A5
  vars.dollars[0] = "dollar";
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"\"10\" + \"5\"", "15"},       {"\"a\" + \"5\"", "a5"},     {"\"5\" + \"a\"", "5"},
      {"\"\" + \"abc\"", "0"},        {"\"1\" % \"2\"", "12"},     {"\"10\" < \"9\"", "0"},
      {"\"b\" > \"a\"", "1"},         {"\"B\" > \"a\"", "0"},      {"7 \\ 2", "3"},
      {"7 # 2", "1"},                 {"7 / 0", "0"},              {"7 \\ 0", "0"},
      {"2 ^ 10", "1024"},             {"1 / 3", "0.333333"},       {"5 & 3", "1"},
      {"5 | 3", "7"},                 {"A = 1 & B = 2", "1"},      {"A = 1 & B = 3", "0"},
      {"-2 ^ 2", "4"},                {"007", "7"},                {"(1 + 2) * 3", "9"},
      {"(1 + 2", "3"},                {"1 <> 2", "1"},             {"2 <= 2", "1"},
      {"2 == 2", "1"},                {"a5", "x"},                 {"A5 % a0", "x1"},
      {"$256", "dollar"},             {"$(A - 1)", "dollar"},      {"!12", "7"},
      {"!(B * 6)", "7"},              {"word + 1", "1"},           {"\"unterminated", "unterminated"},
      {"A + 1 ; B", "2"},             {"9 * 1e20", "9e+20"},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.expression, vars, system), c.value) << c.expression;
}

TEST(ScriptValues, DeepNestingAndLongTextStayBounded) {
  ScriptVariables vars;
  NoSystem system;
  std::string deep(5000, '(');
  deep += "1";
  EXPECT_EQ(evaluate(deep, vars, system), "");
  std::string minus(5000, '-');
  EXPECT_EQ(evaluate(minus + "1", vars, system), "0");
  std::string long_text = "\"" + std::string(600, 'x') + "\" % \"y\"";
  EXPECT_EQ(evaluate(long_text, vars, system).size(), kScriptValueMax);
}

TEST(ScriptValues, Targets) {
  ScriptVariables vars;
  NoSystem system;
  vars.letters[0] = "3";
  auto t = parse_target(" $259", vars, system);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, VariableRef::kDollar);
  EXPECT_EQ(t->index, 3);
  t = parse_target("$A", vars, system);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index, 3);
  t = parse_target("!54", vars, system);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, VariableRef::kSystem);
  t = parse_target("z9", vars, system);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index, 259);
  EXPECT_FALSE(parse_target("AB", vars, system));
  EXPECT_FALSE(parse_target("\"x\"", vars, system));
}

}  // namespace
}  // namespace tarq
