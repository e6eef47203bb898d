#include "session/string_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "strings_fixture.h"

namespace tarq {
namespace {

using strings_test::BoardFolder;

std::optional<std::string> text_of(const StringSet& set, int n) { return set.texts[n]; }

TEST(StringFile, LineRules) {
  struct Case {
    const char* name;
    const char* file;  // after the description line and "~5"
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain line gets a break", "Hello\n", "Hello\n"},
      {"final < joins", "Name: <\n", "Name: "},
      {"quoted < is text", "\"Name: <\"\n", "Name: <\n"},
      {"quotes dropped mid-line", "a\"b\"c\n", "abc\n"},
      {"quote closed before <", "\"x\"<\n", "x"},
      {"unclosed quote keeps <", "\"x<\n", "x<\n"},
      {"< not last is text", "a<b\n", "a<b\n"},
      {"empty line is a break", "one\n\ntwo\n", "one\n\ntwo\n"},
      {"several lines, last joined", "one\ntwo<\n", "one\ntwo"},
      {"CR LF line ends", "one\r\ntwo<\r\n", "one\ntwo"},
      {"tilde without digit is text", "~ tilde\n~x\n", "~ tilde\n~x\n"},
      {"marker without lines is empty", "", ""},
      {"last line without LF", "end<", "end"},
      {"heart codes kept", "\003" "5Hi\n", "\003" "5Hi\n"},
      {"lone CR inside a line kept", "a\rb\n", "a\rb\n"},
  };
  for (const Case& c : cases) {
    StringSet set = parse_string_file(std::string("desc\n~5\n") + c.file);
    EXPECT_EQ(text_of(set, 5), c.expected) << c.name;
  }
}

TEST(StringFile, MarkersAndDescription) {
  StringSet set = parse_string_file(
      "My language\n"
      "before any marker\n"
      "~1\nfirst\n"
      "~600\nout of range\n"
      "~599\nlast\n"
      "~99999999999999999999\nhuge\n"
      "~3\nthree\n"
      "~0\n"
      "~4\nafter the end\n");
  EXPECT_EQ(set.description, "My language");
  EXPECT_EQ(text_of(set, 1), "first\n");
  EXPECT_EQ(text_of(set, 599), "last\n");
  EXPECT_EQ(text_of(set, 3), "three\n");  // text of out-of-range markers never leaks
  EXPECT_EQ(text_of(set, 2), std::nullopt);
  EXPECT_EQ(text_of(set, 4), std::nullopt);

  // A first line that is a marker leaves the description empty; a first line
  // starting with "~" and a letter is the description.
  EXPECT_EQ(parse_string_file("~2\nx\n").description, "");
  EXPECT_EQ(text_of(parse_string_file("~2\nx\n"), 2), "x\n");
  EXPECT_EQ(parse_string_file("~Tilde set\n~2\nx\n").description, "~Tilde set");
  EXPECT_EQ(parse_string_file(std::string(100, 'd') + "\n").description, std::string(63, 'd'));
  EXPECT_EQ(parse_string_file("").description, "");
}

class StringTables : public BoardFolder {};

TEST_F(StringTables, LoadsDefaultAndLanguages) {
  write("text/default.s", "Base\n~5\nbase five\n~6\nbase six\n");
  write("text/SPANISH.S", "Espanol\n~6\nseis\n");
  write("main/Short.s", "\n~7\nseven\n");  // empty description: the name is listed
  write("main/LANGUAGE.CFG", "  spanish  \r\n\r\ndefault\r\nMISSING\r\nshort\r\n");
  EXPECT_EQ(load_string_tables(), 3);
  auto tables = string_tables();
  ASSERT_EQ(tables->sets.size(), 3u);
  EXPECT_EQ(tables->sets[0]->name, "DEFAULT");
  EXPECT_EQ(tables->sets[1]->name, "spanish");
  EXPECT_EQ(tables->sets[1]->texts[6], "seis\n");
  EXPECT_EQ(tables->sets[1]->texts[5], std::nullopt);
  EXPECT_EQ(string_lookup(5), "base five\n");
  EXPECT_EQ(string_lookup(0), std::nullopt);
  EXPECT_EQ(string_lookup(600), std::nullopt);
  EXPECT_EQ(string_lookup(7), std::nullopt);  // set 0 only
  EXPECT_EQ(list_languages(), (std::vector<std::string>{"Base", "Espanol", "short"}));
}

TEST_F(StringTables, MissingDefaultIsAnEmptySet) {
  write("text/LANGUAGE.CFG", "FR\n");  // found in Text when Main has none
  write("text/FR.S", "French\n~1\nun\n");
  EXPECT_EQ(load_string_tables(), 2);
  auto tables = string_tables();
  EXPECT_EQ(tables->sets[0]->name, "DEFAULT");
  EXPECT_EQ(string_lookup(1), std::nullopt);
}

TEST_F(StringTables, StopsAtEightSets) {
  std::string list;
  for (int i = 1; i <= 10; i++) {
    list += "L" + std::to_string(i) + "\n";
    write("text/L" + std::to_string(i) + ".S", "Lang " + std::to_string(i) + "\n");
  }
  write("main/LANGUAGE.CFG", list);
  EXPECT_EQ(load_string_tables(), kMaxStringSets);
  EXPECT_EQ(string_tables()->sets.back()->name, "L7");
}

TEST_F(StringTables, LoadOneSet) {
  write("text/DEFAULT.S", "\n~1\nold\n");
  EXPECT_EQ(load_string_tables(), 1);
  auto before = string_tables();
  write("text/DEFAULT.S", "\n~1\nnew\n");
  write("text/DE.S", "Deutsch\n~1\neins\n");
  EXPECT_EQ(load_string_set(0, "DEFAULT"), 0);
  EXPECT_EQ(load_string_set(1, "DE"), 0);
  EXPECT_EQ(load_string_set(3, "DE"), -1);  // would leave a gap
  EXPECT_EQ(load_string_set(1, "NONE"), -1);
  EXPECT_EQ(load_string_set(-1, "DE"), -1);
  EXPECT_EQ(string_lookup(1), "new\n");
  EXPECT_EQ(string_tables()->sets.size(), 2u);
  // A session holding the old sets still reads them whole.
  EXPECT_EQ(before->sets[0]->texts[1], "old\n");
}

// Sessions read while the sysop reloads: every read sees one whole set.
TEST_F(StringTables, ReloadConcurrency) {
  write("text/DEFAULT.S", "\n~1\nA\n~2\nA\n");
  load_string_tables();
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; t++) {
    readers.emplace_back([&] {
      while (!stop) {
        auto tables = string_tables();
        const StringSet& set = *tables->sets[0];
        if (set.texts[1] != set.texts[2]) mismatches++;
        std::this_thread::yield();
      }
    });
  }
  for (int i = 0; i < 50; i++) {
    std::string v = (i % 2) ? "B" : "A";
    write("text/DEFAULT.S", "\n~1\n" + v + "\n~2\n" + v + "\n");
    load_string_tables();
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tarq
