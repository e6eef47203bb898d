#include "web/web_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "web/web_page.h"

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

// The page beside the program (a build tree), under share/ (an installed
// one), or in the configured folder; only the table's names are served.
TEST(WebServer, PageFolderAndFiles) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/tarq-web-page-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  auto put = [](const fs::path& file, const char* text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  put(root / "share/tarquell/web/index.html", "<html>installed</html>");
  put(root / "share/tarquell/web/xterm.js", "js");
  put(root / "share/tarquell/web/secret.txt", "not served");
  fs::create_directories(root / "bin");
  EXPECT_EQ(find_page_folder("", (root / "bin").string()), (root / "bin/../share/tarquell/web").string());
  put(root / "bin/web/index.html", "<html>build</html>");
  EXPECT_EQ(find_page_folder("", (root / "bin").string()), (root / "bin/web").string());
  EXPECT_EQ(find_page_folder((root / "nowhere").string(), (root / "bin").string()), "");

  std::string missing;
  const auto files = load_web_page((root / "share/tarquell/web").string(), &missing);
  ASSERT_NE(find_web_file(files, "/"), nullptr);
  EXPECT_EQ(find_web_file(files, "/")->body, "<html>installed</html>");
  EXPECT_EQ(find_web_file(files, "/xterm.js")->content_type, "text/javascript; charset=utf-8");
  for (const char* path : {"/secret.txt", "/../share/tarquell/web/index.html", "/index.html/", ""}) {
    EXPECT_EQ(find_web_file(files, path), nullptr) << path;
  }
  EXPECT_EQ(missing, "terminal.js, terminal.css, xterm.css, addon-fit.js");
  fs::remove_all(root);
}

}  // namespace web_server_test
}  // namespace tarq
