#include "console/edit_form.h"

#include <gtest/gtest.h>

#include <variant>

#include "editor_fixture.h"

namespace tarq::console_test {
namespace {


using Value = std::variant<int, double, char, std::string>;

FormField field(std::string label, FormType type, FieldRef ref, size_t size = 0, unsigned flags = 0) {
  FormField f;
  f.label = std::move(label);
  f.type = type;
  f.ref = ref;
  f.size = size;
  f.flags = flags;
  return f;
}

struct FieldCase {
  const char* name;
  FormType type;
  Value before;
  std::string keys;  // typed after the field's key
  Value after;
  size_t size = 0;
  unsigned flags = 0;
  int min = 0, max = 0;
  const char* options = nullptr;
};

class EditFormField : public EditorSession, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EditFormField, EditsAsItsTypeSays) {
  const FieldCase& t = GetParam();
  Value v = t.before;
  FormField f;
  f.label = "Value";
  f.type = t.type;
  f.size = t.size;
  f.flags = t.flags;
  f.min = t.min;
  f.max = t.max;
  if (t.options) f.options = t.options;
  std::visit([&](auto& x) { f.ref = &x; }, v);
  std::vector<FormField> fields{f};
  run([&](Context& c) { edit_form(c, "Test Form", fields); });
  answer(kFormPrompt, "A" + t.keys);
  answer(kFormPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(v, t.after);
}


INSTANTIATE_TEST_SUITE_P(
    Types, EditFormField,
    ::testing::Values(
        FieldCase{"IntEmptyKeeps", FormType::Int, 7, "\r", 7},
        FieldCase{"IntLettersGiveZero", FormType::Int, 7, "abc\r", 0},
        FieldCase{"IntNegative", FormType::Int, 7, "-12\r", -12},
        FieldCase{"IntClampedToItsRange", FormType::Int, 4, "100\r", 64, 0, 0, 1, 64},
        FieldCase{"IntHugeSaturates", FormType::Int, 0, "9999999999\r", 2147483647},
        FieldCase{"ByteClamped", FormType::Byte, 1, "300\r", 255},
        FieldCase{"YesNoFlips", FormType::YesNo, 0, "", 1},
        FieldCase{"ChoiceSteps", FormType::Choice, 1, "", 2, 0, 0, 0, 0, "a|b|c"},
        FieldCase{"ChoiceWraps", FormType::Choice, 2, "", 0, 0, 0, 0, 0, "a|b|c"},
        FieldCase{"ChoiceOutOfRangeStartsOver", FormType::Choice, 9, "", 0, 0, 0, 0, 0, "a|b|c"},
        FieldCase{"CharUpperCased", FormType::Char, 'M', "\bx\r", 'X'},
        FieldCase{"CharEmptyStoresZero", FormType::Char, 'M', "\b\r", '\0'},
        FieldCase{"RealEmptyKeeps", FormType::Real, 2.5, "\r", 2.5},
        FieldCase{"RealTyped", FormType::Real, 2.5, "1.25\r", 1.25},
        FieldCase{"RealGarbageGivesZero", FormType::Real, 2.5, "zz\r", 0.0},
        FieldCase{"TextCutToSize", FormType::Text, std::string("abc"), "defghij\r", std::string("abcde"), 6},
        FieldCase{"TextEmptyReplaces", FormType::Text, std::string("abc"), "\x15\r", std::string(""), 6},
        FieldCase{"TextUpperFlag", FormType::Text, std::string(""), "base\r", std::string("BASE"), 9,
                  kFieldUpper},
        FieldCase{"PathEmptyClears", FormType::Path, std::string("/x/y"), "\x15\r", std::string(""), 260}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorSession, RelativePathIsResolvedAgainstTheProgramFolder) {
  std::string v;
  std::vector<FormField> fields{field("Folder", FormType::Path, &v, 260)};
  run([&](Context& c) { edit_form(c, "Paths", fields); });
  answer(kFormPrompt, "Asub\\dir\r");
  answer(kFormPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(v, dir_ + "/sub/dir");
}

TEST_F(EditorSession, SecretShowsOnlyWhetherItIsSetAndCanBeCleared) {
  std::string secret = "Hunter2";
  std::vector<FormField> fields{field("System Password", FormType::Text, &secret, 21, kFieldSecret)};
  run([&](Context& c) { edit_form(c, "Main", fields); });
  answer(kFormPrompt, "A\r");  // Enter alone: keep it? asks whether to clear
  answer("Clear it", "n");
  answer(kFormPrompt, "");
  EXPECT_EQ(secret, "Hunter2");
  type("Aswordfish\r");
  answer(kFormPrompt, "");
  EXPECT_EQ(secret, "swordfish");
  type("A\r");
  answer("Clear it", "y");
  answer(kFormPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(secret, "");
  std::string screen = drain();
  EXPECT_EQ(seen_.find("Hunter2"), std::string::npos);
  EXPECT_EQ(seen_.find("swordfish"), std::string::npos);
  EXPECT_NE(seen_.find("(set)"), std::string::npos);
  EXPECT_NE(seen_.find("(none)"), std::string::npos);
}

TEST_F(EditorSession, FormShowsThirtyFiveFieldsAndSkipsQ) {
  std::vector<int> values(36, 0);
  std::vector<FormField> fields;
  for (size_t i = 0; i < values.size(); ++i)
    fields.push_back(field("Field" + std::to_string(i + 1), FormType::Int, &values[i]));
  // A window tall enough for the whole form on one page.
  ctx_->terminal.height = 50;
  run([&](Context& c) { edit_form(c, "Many", fields); });
  answer(kFormPrompt, "R5\r");
  answer(kFormPrompt, "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(values[16], 5);
  EXPECT_NE(seen_.find(" R) Field17"), std::string::npos);
  EXPECT_NE(seen_.find(" 9) Field35"), std::string::npos);
  EXPECT_EQ(seen_.find("Field36"), std::string::npos);
}

TEST(FormLabelWidth, StaysWithinItsLimits) {
  int v = 0;
  struct Case {
    size_t label;
    int width;
  } cases[] = {{5, 28}, {30, 31}, {47, 48}, {70, 48}};
  for (const Case& c : cases) {
    std::vector<FormField> f{field(std::string(c.label, 'x'), FormType::Int, &v)};
    EXPECT_EQ(form_label_width(f), c.width) << c.label;
  }
}

}  // namespace
}  // namespace tarq::console_test
