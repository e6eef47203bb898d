#include "web/web_server.h"

#include <gtest/gtest.h>

namespace tarq {
namespace web_server_test {

TEST(WebServer, TerminalFromThePagesQuery) {
  struct Case {
    const char* query;
    const char* type;
    int columns, rows;
  };
  const Case cases[] = {
      {"term=xterm-256color-utf8&cols=132&rows=43", "xterm-256color-utf8", 132, 43},
      {"", kWebTerminalType, 80, 25},
      {"term=x%1b[2J&cols=5&rows=2000", kWebTerminalType, 80, 25},  // escape bytes, sizes out of range
      {"term=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa&cols=80x", kWebTerminalType, 80, 25},
      {"term=vt100&cols=11&rows=6", "vt100", 11, 6},
  };
  for (const Case& c : cases) {
    const WebTerminal t = web_terminal_from_query(c.query);
    EXPECT_EQ(t.type, c.type) << c.query;
    EXPECT_EQ(t.columns, c.columns) << c.query;
    EXPECT_EQ(t.rows, c.rows) << c.query;
  }
  int columns = 0, rows = 0;
  EXPECT_TRUE(parse_resize_message("resize 100 30", &columns, &rows));
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(rows, 30);
  for (const char* bad : {"resize 100", "resize 100 30 1", "resize 5 30", "resize a b", "resize 100&rows=3 30"}) {
    EXPECT_FALSE(parse_resize_message(bad, &columns, &rows)) << bad;
  }
}

}  // namespace web_server_test
}  // namespace tarq
