#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/zip_member.h"
#include "archive/zip_test_listing.h"
#include "archive_fixture.h"
#include "core/platform/fs.h"

namespace tarq {
namespace {

using archive_test::make_zip;
using archive_test::MemberSpec;

// "hello hello hello\n" as a fixed-code deflate stream.
std::string packed_hello() {
  archive_test::BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  for (char c : std::string("hello ")) w.fixed_literal(static_cast<unsigned char>(c));
  w.fixed_literal(265);  // length 11 + 1 extra bit
  w.bits(0, 1);
  w.fixed_distance(4);  // distance 5 + 1 extra bit = 6
  w.bits(1, 1);
  w.fixed_literal('\n');
  w.fixed_literal(256);
  return w.done();
}
const std::string kHello = "hello hello hello\n";

std::vector<ZipMember> walk(std::string_view archive, int* rc = nullptr) {
  std::vector<ZipMember> seen;
  int r = zip_walk_archive(archive, [&](const ZipMember& m, std::string_view) {
    seen.push_back(m);
    return false;
  });
  if (rc) *rc = r;
  return seen;
}

TEST(ZipReader, WalksMembersAndReadsStoredAndDeflated) {
  std::string zip = make_zip({MemberSpec("A.TXT", "stored bytes"),
                              MemberSpec("dir/B.TXT", kHello).packed_as(8, packed_hello())},
                             std::string(1000, 'c'));
  int rc = 1;
  std::vector<ZipMember> seen = walk(zip, &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "A.TXT");
  EXPECT_EQ(seen[1].name, "dir/B.TXT");
  EXPECT_EQ(seen[1].method, 8);
  EXPECT_EQ(seen[1].size, kHello.size());
  EXPECT_EQ(zip_read_member(zip, seen[0]), "stored bytes");
  EXPECT_EQ(zip_read_member(zip, seen[1]), kHello);
}

TEST(ZipReader, NotAnArchive) {
  std::string good = make_zip({MemberSpec("A", "x")});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"shorter than an end record", good.substr(0, 21)},
      {"not starting with a local header", "XX" + good.substr(2)},
      {"no end record", good.substr(0, good.size() - 22) + std::string(22, '\0')},
      // The end record lies more than 64 KiB + 22 bytes before the end.
      {"end record too far back", good + std::string(65537, ' ')},
  };
  for (const Case& c : cases) {
    int rc = 0;
    walk(c.bytes, &rc);
    EXPECT_EQ(rc, -1) << c.what;
  }
  int rc = 1;
  walk(good + std::string(65536 - 1, ' '), &rc);  // a long tail still within reach
  EXPECT_EQ(rc, 0);
}

TEST(ZipReader, LengthsAreBoundedByTheArchive) {
  // Cut the archive's central directory short in every place, and make the
  // end record point past it: the walk stops early, never reads beyond.
  std::string zip = make_zip({MemberSpec("FIRST.TXT", "one"), MemberSpec("SECOND.TXT", "two")});
  const size_t end = zip.size() - 22;
  const size_t dir = zip[end + 16] & 0xFF;
  for (size_t cut = dir; cut < end; ++cut) {
    std::string damaged = zip.substr(0, cut) + zip.substr(end);
    std::vector<ZipMember> seen = walk(damaged);
    EXPECT_LE(seen.size(), 2u);
    for (const ZipMember& m : seen) zip_read_member(damaged, m);  // must not read out of bounds
  }
  std::string far = zip;
  far[end + 16] = '\xF0';  // the directory "starts" past the end
  far[end + 19] = '\x7F';
  EXPECT_TRUE(walk(far).empty());
}

TEST(ZipReader, DamagedMembersAreRefused) {
  struct Case {
    const char* what;
    MemberSpec spec;
  };
  std::string deflated = packed_hello();
  std::vector<Case> cases = {
      {"stored sizes disagree", MemberSpec("S", "abc").size_as(2)},
      {"data runs past the archive", MemberSpec("P", "abc").packed_size_as(100000)},
      {"local extra field runs past the archive", MemberSpec("E", "abc")},
      {"deflate gives fewer bytes", MemberSpec("F", kHello).packed_as(8, deflated).size_as(30)},
      {"deflate gives more bytes", MemberSpec("M", kHello).packed_as(8, deflated).size_as(5)},
      {"deflate stream damaged", MemberSpec("D", kHello).packed_as(8, "\x07garbage")},
      {"method 12", MemberSpec("B", "abc").packed_as(12, "abc")},
  };
  for (Case& c : cases) {
    std::string zip = make_zip({c.spec});
    if (std::string(c.what) == "local extra field runs past the archive") {
      zip[28] = '\xFF';  // local extra length 65535
      zip[29] = '\xFF';
    }
    std::vector<ZipMember> seen = walk(zip);
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_EQ(zip_read_member(zip, seen[0]), std::nullopt) << c.what;
  }
}

TEST(ZipReader, MemberLimit) {
  // A stored member of exactly the limit is read; one byte more is not.
  MemberSpec spec("BIG", std::string(1000, 'z'));
  std::string zip = make_zip({spec});
  ZipMember m = walk(zip).at(0);
  EXPECT_TRUE(zip_read_member(zip, m, 1000).has_value());
  EXPECT_FALSE(zip_read_member(zip, m, 999).has_value());
}

// --- Checked unpacking and the test listing ----------------------------------

class ZipListing : public archive_test::ArchiveFolder {
 protected:
  std::vector<ZipTestLine> list(const std::string& zip, const ZipLimits& limits = {}, int* rc = nullptr,
                                size_t stop_after = 0) {
    std::string file = path("T.ZIP");
    EXPECT_EQ(write_file_atomic(file, zip), 0);
    std::vector<ZipTestLine> lines;
    size_t members = 0;
    int r = zip_test_listing(
        file,
        [&](const ZipTestLine& line) {
          lines.push_back(line);
          if (line.kind == ZipTestLine::Kind::Member) ++members;
          return stop_after == 0 || members < stop_after;
        },
        limits);
    if (rc) *rc = r;
    return lines;
  }
};

TEST_F(ZipListing, ShowsEachMemberWithItsResult) {
  std::string zip = make_zip(
      {
          MemberSpec("GOOD.TXT", kHello).packed_as(8, packed_hello()),
          MemberSpec("BADCRC.TXT", "payload").crc_as(0x12345678),
          MemberSpec("BROKEN.TXT", kHello).packed_as(8, "\x07"),
          MemberSpec("PACKED.BZ2", "abc").packed_as(12, "abc"),
          MemberSpec("SECRET.TXT", "abc").flags_as(1),
          MemberSpec("A-VERY-LONG-MEMBER-NAME-THAT-PASSES-FORTY-CHARACTERS.TXT", "x"),
          MemberSpec("ESC\x1b[2J\x03" "4.TXT", "x"),
      },
      std::string(1000, '#'));
  int rc = -2;
  std::vector<ZipTestLine> lines = list(zip, {}, &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].kind, ZipTestLine::Kind::Heading);
  EXPECT_EQ(lines[0].text,
            "Name                                           Size     Packed  Test\n");
  EXPECT_EQ(lines[1].text, "GOOD.TXT                                         18         "
                           + std::to_string(packed_hello().size()) + "  OK\n");
  EXPECT_EQ(lines[2].text, "BADCRC.TXT                                        7          7  CRC ERROR\n");
  EXPECT_EQ(lines[3].text, "BROKEN.TXT                                       18          1  DAMAGED\n");
  EXPECT_EQ(lines[4].text, "PACKED.BZ2                                        3          3  UNSUPPORTED bzip2\n");
  EXPECT_EQ(lines[5].text, "SECRET.TXT                                        3          3  ENCRYPTED\n");
  EXPECT_EQ(lines[6].text, "A-VERY-LONG-MEMBER-NAME-THAT-PASSES-FORT          1          1  OK\n");
  // Control bytes of a name never reach the terminal.
  EXPECT_EQ(lines[7].text.substr(0, 12), "ESC?[2J?4.TX");
  EXPECT_EQ(lines[8].kind, ZipTestLine::Kind::Summary);
  EXPECT_EQ(lines[8].text, "\0035" "7 file(s), errors found\0030\n");
}

TEST_F(ZipListing, CleanArchiveAndNoArchive) {
  std::vector<ZipTestLine> lines = list(make_zip({MemberSpec("A", "a"), MemberSpec("B", "")}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].text, "\0035" "2 file(s), archive tests OK\0030\n");

  int rc = 0;
  lines = list("this is no archive at all", {}, &rc);
  EXPECT_EQ(rc, -1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ZipTestLine::Kind::Heading);
}

TEST_F(ZipListing, AbortStopsTheWalkButNotTheSummary) {
  std::vector<ZipTestLine> lines =
      list(make_zip({MemberSpec("A", "a"), MemberSpec("B", "b"), MemberSpec("C", "c")}), {},
           nullptr, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, "\0035" "1 file(s), archive tests OK\0030\n");
}

TEST_F(ZipListing, LimitsPerMemberAndPerArchive) {
  std::string zip = make_zip({MemberSpec("A", std::string(600, 'a')),
                              MemberSpec("B", std::string(300, 'b')),
                              MemberSpec("C", std::string(300, 'c')),
                              MemberSpec("D", std::string(200, 'd'))});
  ZipLimits limits{.member_max = 500, .archive_max = 750};
  std::vector<ZipTestLine> lines = list(zip, limits);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[1].text.find("DAMAGED"), std::string::npos);     // over the member limit
  EXPECT_NE(lines[2].text.find("  OK"), std::string::npos);        // 300 of 750
  EXPECT_NE(lines[3].text.find("  OK"), std::string::npos);        // 600 of 750
  EXPECT_NE(lines[4].text.find("OVER LIMIT"), std::string::npos);  // would make 800
  EXPECT_NE(lines[5].text.find("errors found"), std::string::npos);
}

}  // namespace
}  // namespace tarq
