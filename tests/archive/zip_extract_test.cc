#include "archive/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "core/platform/fs.h"

namespace tarq {
namespace {

using archive_test::make_zip;
using archive_test::MemberSpec;

TEST(ZipSafeName, ReducesToABareFileName) {
  struct Case {
    const char* member;
    const char* safe;
  };
  const Case cases[] = {
      {"EVIL.TXT", "EVIL.TXT"},
      {"../../etc/EVIL.TXT", "EVIL.TXT"},
      {"..\\..\\windows\\EVIL.TXT", "EVIL.TXT"},
      {"/abs/path/EVIL.TXT", "EVIL.TXT"},
      {"C:\\dos\\EVIL.TXT", "EVIL.TXT"},
      {"a/./b/../EVIL.TXT", "EVIL.TXT"},
      {"we<ir>d:\"na|me?*.txt", "weirdname.txt"},
      {"ctl\x01\x1b" "byte\x7f.txt", "ctlbyte.txt"},
      {".hidden", "hidden"},
      {"..", ""},
      {".", ""},
      {"dir/", ""},
      {"dir\\", ""},
      {"dir/..", ""},
      {"   ", ""},
      {"???", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zip_safe_name(c.member), c.safe) << c.member;
  EXPECT_EQ(zip_safe_name(std::string(100, 'n') + ".TXT"), std::string(63, 'n'));
}

class ZipExtract : public archive_test::ArchiveFolder {
 protected:
  int extract(const std::string& zip, ZipExtractReport* report, const ZipLimits& limits = {}) {
    EXPECT_EQ(write_file_atomic(path("IN.ZIP"), zip), 0);
    return zip_extract_all(path("IN.ZIP"), path("out"), report, limits);
  }
  std::string out(const std::string& name) { return read_whole_file(path("out/" + name)).value_or("<none>"); }
};

TEST_F(ZipExtract, WritesMembersUnderSafeNamesInsideTheFolder) {
  ZipExtractReport report;
  int n = extract(make_zip({
                      MemberSpec("../../x/EVIL.TXT", "first"),
                      MemberSpec("sub\\dir\\..\\EVIL.TXT", "second"),
                      MemberSpec("folder/", ""),
                      MemberSpec("..", "dots"),
                      MemberSpec("PLAIN.DAT", std::string("\0\1\2", 3)),
                  }),
                  &report);
  EXPECT_EQ(n, 3);
  // Same safe name: the later member wins, in order.
  EXPECT_EQ(out("EVIL.TXT"), "second");
  EXPECT_EQ(out("PLAIN.DAT"), std::string("\0\1\2", 3));
  EXPECT_EQ(entries(path("out")), (std::vector<std::string>{"EVIL.TXT", "PLAIN.DAT"}));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"IN.ZIP", "out"}));
  // The folder entry is passed over; the name that reduces to nothing is told.
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_EQ(report.refused[0].name, "..");
  EXPECT_EQ(report.refused[0].status, ZipStatus::BadName);
}

TEST_F(ZipExtract, RefusedMembersAreToldAndLeaveNothingBehind) {
  ZipExtractReport report;
  int n = extract(make_zip({
                      MemberSpec("GOOD.TXT", "good"),
                      MemberSpec("CRC.TXT", "payload").crc_as(1),
                      MemberSpec("SHORT.TXT", "abc").size_as(2),
                      MemberSpec("LOCKED.TXT", "abc").flags_as(1),
                      MemberSpec("BZIP.TXT", "abc").packed_as(12, "abc"),
                  }),
                  &report);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(entries(path("out")), std::vector<std::string>{"GOOD.TXT"});
  std::vector<std::pair<std::string, ZipStatus>> refused;
  for (const ZipRefusal& r : report.refused) refused.emplace_back(r.name, r.status);
  EXPECT_EQ(refused, (std::vector<std::pair<std::string, ZipStatus>>{
                         {"CRC.TXT", ZipStatus::CrcError},
                         {"SHORT.TXT", ZipStatus::Damaged},
                         {"LOCKED.TXT", ZipStatus::Encrypted},
                         {"BZIP.TXT", ZipStatus::Unsupported},
                     }));
}

TEST_F(ZipExtract, ABadMemberDoesNotReplaceAnOldFile) {
  ASSERT_TRUE(make_folders(path("out")));
  ASSERT_EQ(write_file_atomic(path("out/KEEP.TXT"), "old"), 0);
  ZipExtractReport report;
  EXPECT_EQ(extract(make_zip({MemberSpec("KEEP.TXT", "new").crc_as(7)}), &report), 0);
  EXPECT_EQ(out("KEEP.TXT"), "old");
  EXPECT_EQ(entries(path("out")), std::vector<std::string>{"KEEP.TXT"});
}

TEST_F(ZipExtract, ArchiveTotalBoundsABomb) {
  // Ten members of 400 bytes under a total of 1,000: two are written, the
  // rest refused.
  std::vector<MemberSpec> specs;
  for (int i = 0; i < 10; ++i) specs.push_back(MemberSpec("M" + std::to_string(i), std::string(400, 'b')));
  ZipExtractReport report;
  EXPECT_EQ(extract(make_zip(specs), &report, {.member_max = kZipMemberLimit, .archive_max = 1000}), 2);
  ASSERT_EQ(report.refused.size(), 8u);
  for (const ZipRefusal& r : report.refused) EXPECT_EQ(r.status, ZipStatus::OverLimit);
}

TEST_F(ZipExtract, UnreadableArchiveOrFolder) {
  EXPECT_EQ(zip_extract_all(path("MISSING.ZIP"), path("out"), nullptr), -1);
  ASSERT_EQ(write_file_atomic(path("NOT.ZIP"), "plain text, not an archive at all"), 0);
  EXPECT_EQ(zip_extract_all(path("NOT.ZIP"), path("out2"), nullptr), -1);
  ASSERT_EQ(write_file_atomic(path("IN.ZIP"), make_zip({MemberSpec("A", "a")})), 0);
  ASSERT_EQ(write_file_atomic(path("FILE"), "x"), 0);
  EXPECT_EQ(zip_extract_all(path("IN.ZIP"), path("FILE"), nullptr), -1);
}

}  // namespace
}  // namespace tarq
