#include "core/util/paths.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(JoinPath, JoinsAndConverts) {
  struct Case {
    const char* folder;
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"/bbs", "DATA", "/bbs/DATA"},
      {"/bbs/", "DATA", "/bbs/DATA"},
      {"/bbs", "/x", "/x"},
      {"", "DATA", "DATA"},
      {"/bbs", "FILES\\MISC", "/bbs/FILES/MISC"},
      {"C:\\BBS", "DATA", "/BBS/DATA"},
      {"C:\\BBS", "D:\\X", "/X"},
      {"C:\\BBS", "\\X", "/X"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.result) << c.folder << " + " << c.name;
  EXPECT_EQ(join_path("/a", std::string(400, 'b')).size(), kMaxPath);
}

TEST(RelativePath, StripsTheBase) {
  EXPECT_EQ(relative_path("/bbs/DATA", "/bbs"), "DATA");
  EXPECT_EQ(relative_path("/bbs/data/x", "/bbs/"), "data/x");
  EXPECT_EQ(relative_path("/BBS/data/x", "/bbs"), "/BBS/data/x");
  EXPECT_EQ(relative_path("/bbs", "/bbs"), ".");
  EXPECT_EQ(relative_path("/bbsx/DATA", "/bbs"), "/bbsx/DATA");
  EXPECT_EQ(relative_path("/other", "/bbs"), "/other");
  EXPECT_EQ(file_name_part("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(file_name_part("c.txt"), "c.txt");
}

// Names from callers and peers must never reach outside the folder they are
// joined to.
TEST(BareFileName, RemovesEveryWayOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"FILE.ZIP", "FILE.ZIP"},   {"../../etc/passwd", "passwd"}, {"..\\..\\WIN.INI", "WIN.INI"},
      {"..", ""},                 {".hidden", "hidden"},          {"a\x01\x1b[2Jb.txt", "a[2Jb.txt"},
      {"/abs/path/x", "x"},       {"dir/", ""},                   {"  ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bare_file_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarq
