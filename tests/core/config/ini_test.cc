#include "core/config/ini.h"

#include <climits>

#include <gtest/gtest.h>

namespace tarq {
namespace {

struct LookupCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: absent
};

TEST(IniParse, Lookups) {
  const LookupCase cases[] = {
      {"last duplicate wins", "[Main]\nA=1\nA=2\n", "Main", "A", "2"},
      {"sections differing in case are one", "[Main]\nA=1\n[main]\nA=3\n", "MAIN", "a", "3"},
      {"CR LF and trailing blanks", "[Main]\r\nA = x y \t\r\n", "Main", "A", "x y"},
      {"indented lines", "  [Main]\n\t A\t=\t v\n", "Main", "A", "v"},
      {"comment lines", "[Main]\n;A=1\n#A=2\n", "Main", "A", nullptr},
      {"line without =", "[Main]\nA\n", "Main", "A", nullptr},
      {"value keeps later =", "[Main]\nA=b=c\n", "Main", "A", "b=c"},
      {"keys before any section", "A=1\n[Main]\n", "", "A", "1"},
      {"header without ]", "[Main\nA=1\n", "Main", "A", "1"},
      {"section name not trimmed", "[ Main ]\nA=1\n", "Main", "A", nullptr},
      {"empty value", "[Main]\nA=\n", "Main", "A", ""},
      {"no final line break", "[Main]\nA=1", "Main", "A", "1"},
  };
  for (const auto& c : cases) {
    IniFile ini = ini_parse(c.text);
    const std::string* v = ini_find(ini, c.section, c.key);
    if (!c.expected) {
      EXPECT_EQ(v, nullptr) << c.name;
    } else {
      ASSERT_NE(v, nullptr) << c.name;
      EXPECT_EQ(*v, c.expected) << c.name;
    }
  }
}

TEST(IniParse, LongNamesAreCutTo63) {
  std::string section(100, 'S'), key(100, 'K');
  IniFile ini = ini_parse("[" + section + "]\n" + key + "=v\n");
  EXPECT_NE(ini_find(ini, section.substr(0, 63), key.substr(0, 63)), nullptr);
  EXPECT_NE(ini_find(ini, section, key), nullptr);  // lookups cut the same way
  ASSERT_EQ(ini.sections.size(), 1u);
  EXPECT_EQ(ini.sections[0].size(), 63u);
}

TEST(IniParse, SectionsListedByFirstKeyLine) {
  // [Base 9] has no key line, so it does not exist; [base 2] repeats [Base 2].
  IniFile ini = ini_parse(
      "[Base 2]\nFile=B\n[Base 9]\n[Base 1]\nFile=A\n[base 2]\nName=x\n[Basement]\nK=v\n[Topic 1]\nID=A\n");
  EXPECT_EQ(ini_list_sections(ini, "Base ", 64), (std::vector<std::string>{"Base 2", "Base 1"}));
  EXPECT_EQ(ini_list_sections(ini, "base ", 1), (std::vector<std::string>{"Base 2"}));
  EXPECT_EQ(ini_list_sections(ini, "Topic ", 64), (std::vector<std::string>{"Topic 1"}));
}

TEST(IniGetInt, Values) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"yes", 1},     {"ON", 1},      {"True", 1},        {"no", 0},     {"Off", 0},
      {"FALSE", 0},   {"42", 42},     {"  -12abc", -12},  {"+7", 7},     {"abc", 0},
      {"yesterday", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    IniFile ini = ini_parse(std::string("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(ini_get_int(ini, "S", "K", -5), c.expected) << c.value;
  }
  IniFile ini = ini_parse("[S]\nEmpty=\n");
  EXPECT_EQ(ini_get_int(ini, "S", "Empty", -5), -5);
  EXPECT_EQ(ini_get_int(ini, "S", "Missing", -5), -5);
  EXPECT_EQ(ini_get_string(ini, "S", "Missing", "d"), "d");
}

TEST(IniParse, HostileInput) {
  std::string junk;
  for (int i = 0; i < 200000; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
  IniFile a = ini_parse(junk);  // must not crash
  (void)a;

  std::string long_line = "[Main]\nBBSName=" + std::string(100 * 1024, 'x') + "\n";
  IniFile b = ini_parse(long_line);
  ASSERT_NE(ini_find(b, "Main", "BBSName"), nullptr);
  EXPECT_EQ(ini_find(b, "Main", "BBSName")->size(), 100u * 1024);

  // NUL bytes inside names do not make different names collide.
  IniFile c = ini_parse(std::string("[A\0B]\nC=1\n[A]\nB\0C=2\n", 20));
  EXPECT_EQ(*ini_find(c, std::string_view("A\0B", 3), "C"), "1");
  EXPECT_EQ(*ini_find(c, "A", std::string_view("B\0C", 3)), "2");
}

}  // namespace
}  // namespace tarq
