#include "session/charset.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarq {
namespace {

TEST(Charset, TerminalTypesThatNameTheirSet) {
  struct Case {
    const char* type;
    Charset charset;
  };
  const Case cases[] = {
      {"XTERM-KITTY", kCharsetUtf8},     {"alacritty", kCharsetUtf8},     {"foot-extra", kCharsetUtf8},
      {"wezterm", kCharsetUtf8},         {"st-256color", kCharsetUtf8},   {"xterm-utf8", kCharsetUtf8},
      {"VT100-UTF-8", kCharsetUtf8},     {"SYNCTERM", kCharsetCp437},     {"ansi", kCharsetCp437},
      {"ANSI-BBS", kCharsetCp437},       {"pcansi-25", kCharsetCp437},    {"xterm", kCharsetUnset},
      {"XTERM-256COLOR", kCharsetUnset}, {"screen.xterm-256color", kCharsetUnset},
      {"tmux-256color", kCharsetUnset},  {"vt100", kCharsetUnset},        {"linux", kCharsetUnset},
      {"stterm", kCharsetUnset},         {"ansiterm", kCharsetUnset},     {"", kCharsetUnset},
  };
  for (const Case& c : cases) EXPECT_EQ(charset_of_terminal_type(c.type), c.charset) << c.type;
}

TEST(Charset, SessionStartsInTheGuessAndKeepsAChoice) {
  auto c = std::make_unique<Context>();
  context_init(*c, 3);
  EXPECT_EQ(c->terminal.charset, kCharsetCp437);
  EXPECT_FALSE(session_sends_utf8(*c));
  c->terminal.type = "alacritty";
  set_session_charset(*c, guessed_charset(*c));
  EXPECT_TRUE(session_sends_utf8(*c));
  set_session_charset(*c, kCharsetUnset);  // a record without a choice keeps the guess
  EXPECT_EQ(c->terminal.charset, kCharsetUtf8);
  c->telnet.utf8.length = 1;  // half a character typed
  set_session_charset(*c, kCharsetCp437);
  EXPECT_EQ(c->terminal.charset, kCharsetCp437);
  EXPECT_EQ(c->telnet.utf8.length, 0);
  c->terminal.type = "xterm";
  EXPECT_EQ(guessed_charset(*c), kCharsetCp437);
  c->local = 1;  // the console converts on its own
  c->terminal.charset = kCharsetUtf8;
  EXPECT_FALSE(session_sends_utf8(*c));
}

TEST(Charset, SshCallersOfTodaysTerminalsStartInUtf8) {
  struct Case {
    const char* via;
    const char* type;
    Charset guess;
  };
  const Case cases[] = {
      {"SSH", "xterm-256color", kCharsetUtf8}, {"SSH", "screen.xterm-256color", kCharsetUtf8},
      {"SSH", "tmux-256color", kCharsetUtf8},  {"SSH", "linux", kCharsetUtf8},
      {"SSH", "ansi", kCharsetCp437},          {"SSH", "syncterm", kCharsetCp437},
      {"SSH", "dumb", kCharsetCp437},          {"SSH", "", kCharsetCp437},
      {"", "xterm-256color", kCharsetCp437},   {"web", "xterm", kCharsetCp437},
  };
  auto c = std::make_unique<Context>();
  for (const Case& k : cases) {
    context_init(*c, 3);
    c->transport.via = k.via;
    c->terminal.type = k.type;
    EXPECT_EQ(guessed_charset(*c), k.guess) << k.via << "|" << k.type;
  }
}

}  // namespace
}  // namespace tarq
