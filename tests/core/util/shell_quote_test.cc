#include "core/util/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/process.h"

namespace tarq {
namespace {

TEST(ShellQuote, QuotesOneWord) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", "''"},
      {"plain.zip", "'plain.zip'"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {std::string("a\0b", 3), "'ab'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, shell_quote(c.in));
}

TEST(ShellQuote, HostileNamesReachTheCommandUnchanged) {
  char tmpl[] = "/tmp/tarq_quote_XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  const std::string names[] = {
      "file name.zip", "$(touch pwned)", "`touch pwned`", "a;touch pwned", "x' ; touch pwned ; '",
      "-n",            "*",              "line\nbreak",   "back\\slash",   "\"dq\" $HOME ${IFS}", "",
  };
  std::string out = (dir / "out").string();
  for (const std::string& name : names) {
    ASSERT_EQ(0, run_command("printf %s " + shell_quote(name) + " > " + shell_quote(out), dir.string())) << name;
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(name, ss.str());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarq
