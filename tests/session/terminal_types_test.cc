#include "session/terminal_types.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(TerminalTypes, NamesOfAnsiTerminalsAndTheirVariants) {
  struct Case {
    const char* type;
    bool ansi;
  } cases[] = {
      {"ansi", true},           {"ANSI-BBS", true},       {"xterm", true},
      {"XTERM-256COLOR", true}, {"xterm-kitty", true},    {"vt100", true},
      {"VT102", true},          {"vt220", true},          {"linux", true},
      {"screen", true},         {"screen.xterm-256color", true}, {"tmux-256color", true},
      {"syncterm", true},       {"rxvt-unicode", true},   {"putty", true},
      {"st-256color", true},
      // Unknown, generic or too short to say.
      {"", false},              {"unknown", false},       {"network", false},
      {"dumb", false},          {"vt52", false},          {"vt1000", false},
      {"xtermish", false},      {"stx", false},           {"screenreader", false},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_type_is_ansi(c.type), c.ansi) << c.type;
}

}  // namespace
}  // namespace tarq
