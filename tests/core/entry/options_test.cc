#include "core/entry/options.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(Options, ParsesTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    Options want;
  };
  auto with = [](auto f) {
    Options o;
    f(o);
    return o;
  };
  const Case cases[] = {
      {{"-?"}, with([](Options& o) { o.usage = true; })},
      {{"/h"}, with([](Options& o) { o.usage = true; })},
      {{"--help"}, with([](Options& o) { o.usage = true; })},
      {{"help"}, with([](Options& o) { o.usage = true; })},
      // Parsing stops at the usage option: the rest is never acted on.
      {{"/HELP", "/IMPORT", "/x"}, with([](Options& o) { o.usage = true; })},
      {{"/NODES", "100"}, with([](Options& o) { o.nodes = 64; })},
      {{"/NODES", "0"}, Options{}},
      {{"/NODES", "x"}, Options{}},
      {{"/NODES", "-3"}, with([](Options& o) { o.nodes = 1; })},
      {{"--port", "2323"}, with([](Options& o) { o.port = 2323; })},
      {{"port", "2323"}, with([](Options& o) { o.port = 2323; })},
      {{"/PORT"}, Options{}},
      {{"/PORT", "abc"}, Options{}},
      {{"/PORT", "0"}, with([](Options& o) { o.port = 0; })},  // any free port
      {{"/dir", "/srv/bbs"}, with([](Options& o) { o.dir_given = true; o.dir = "/srv/bbs"; })},
      {{"/IMPORT", "/mnt/old"}, with([](Options& o) { o.import = true; o.import_folder = "/mnt/old"; })},
      // /IMPORT without its folder is ignored.
      {{"/IMPORT"}, Options{}},
      {{"/IMPORT", "/PORT", "23"}, with([](Options& o) { o.port = 23; })},
      {{"/QNET"}, with([](Options& o) { o.qnet = true; })},
      {{"/QNET", "/PORT", "2323"}, with([](Options& o) { o.qnet = true; o.port = 2323; })},
      {{"-qnet", "fidonet"}, with([](Options& o) { o.qnet = true; o.qnet_name = "fidonet"; })},
      {{"/BACKUP", "/srv/copy", "/DIR", "/srv/bbs"},
       with([](Options& o) { o.backup = true; o.backup_folder = "/srv/copy"; o.dir_given = true; o.dir = "/srv/bbs"; })},
      // /BACKUP without its folder is ignored: a backup never lands in a guessed place.
      {{"/BACKUP", "/NOWFC"}, with([](Options& o) { o.nowfc = true; })},
      {{"/PYRLMESH", "/NOWFC", "/CONFIG", "/SERVICE", "junk", "/LOCAL"},
       with([](Options& o) { o.pyrlmesh = true; o.nowfc = true; o.local = true; })},
  };
  for (const Case& c : cases) {
    Options got = parse_options(c.args);
    std::string where;
    for (const auto& a : c.args) where += a + " ";
    EXPECT_EQ(got.usage, c.want.usage) << where;
    EXPECT_EQ(got.import, c.want.import) << where;
    EXPECT_EQ(got.import_folder, c.want.import_folder) << where;
    EXPECT_EQ(got.qnet, c.want.qnet) << where;
    EXPECT_EQ(got.qnet_name, c.want.qnet_name) << where;
    EXPECT_EQ(got.pyrlmesh, c.want.pyrlmesh) << where;
    EXPECT_EQ(got.backup, c.want.backup) << where;
    EXPECT_EQ(got.backup_folder, c.want.backup_folder) << where;
    EXPECT_EQ(got.port, c.want.port) << where;
    EXPECT_EQ(got.nodes, c.want.nodes) << where;
    EXPECT_EQ(got.dir_given, c.want.dir_given) << where;
    EXPECT_EQ(got.dir, c.want.dir) << where;
    EXPECT_EQ(got.nowfc, c.want.nowfc) << where;
    EXPECT_EQ(got.local, c.want.local) << where;
  }
}

TEST(Options, UsageTextIsExact) {
  std::string u = usage_text();
  EXPECT_EQ(u.rfind("Tarquell 1.1\n\n  TARQ              start the BBS with the WFC console\n", 0), 0u);
  EXPECT_NE(u.find("  TARQ /PORT n      telnet port      TARQ /NODES n   telnet nodes\n"), std::string::npos);
  EXPECT_TRUE(u.ends_with("\n  TARQ /DIR path    main directory\n"));
}

}  // namespace
}  // namespace tarq
