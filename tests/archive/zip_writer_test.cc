#include "archive/zip_writer.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/zip_test_listing.h"
#include "archive_fixture.h"
#include "core/platform/fs.h"

namespace tarq {
namespace {

uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

class ZipWriter : public archive_test::ArchiveFolder {};

TEST_F(ZipWriter, WritesStoredMembersUnderTheirBaseNames) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"MESSAGES.DAT", std::string(300, 'm')}, {"CONTROL.DAT", "BBS\r\n"}, {"EMPTY.DAT", ""}};
  std::vector<std::string> paths;
  for (const auto& [name, data] : files) {
    ASSERT_EQ(write_file_atomic(path(name), data), 0);
    paths.push_back(path(name));
  }
  ASSERT_EQ(zip_writer(path("PACKET.QWK"), paths), 0);
  const std::string zip = read_whole_file(path("PACKET.QWK")).value();

  // The records field by field.
  size_t at = 0;
  std::vector<uint32_t> offsets;
  for (const auto& [name, data] : files) {
    offsets.push_back(static_cast<uint32_t>(at));
    EXPECT_EQ(le(zip, at, 4), 0x04034B50u);
    EXPECT_EQ(le(zip, at + 4, 2), 10u);
    EXPECT_EQ(le(zip, at + 6, 2), 0u);
    EXPECT_EQ(le(zip, at + 8, 2), 0u);
    EXPECT_EQ(le(zip, at + 14, 4), crc32(data));
    EXPECT_EQ(le(zip, at + 18, 4), data.size());
    EXPECT_EQ(le(zip, at + 22, 4), data.size());
    EXPECT_EQ(le(zip, at + 26, 2), name.size());
    EXPECT_EQ(le(zip, at + 28, 2), 0u);
    EXPECT_EQ(zip.substr(at + 30, name.size()), name);
    EXPECT_EQ(zip.substr(at + 30 + name.size(), data.size()), data);
    at += 30 + name.size() + data.size();
  }
  const size_t dir = at;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, data] = files[i];
    EXPECT_EQ(le(zip, at, 4), 0x02014B50u);
    EXPECT_EQ(le(zip, at + 4, 2), 20u);
    EXPECT_EQ(le(zip, at + 6, 2), 10u);
    EXPECT_EQ(le(zip, at + 10, 2), 0u);
    EXPECT_EQ(le(zip, at + 12, 4), le(zip, offsets[i] + 10, 4));  // same time and date
    EXPECT_EQ(le(zip, at + 16, 4), crc32(data));
    EXPECT_EQ(le(zip, at + 20, 4), data.size());
    EXPECT_EQ(le(zip, at + 24, 4), data.size());
    EXPECT_EQ(zip.substr(at + 30, 12), std::string(12, '\0'));
    EXPECT_EQ(le(zip, at + 42, 4), offsets[i]);
    EXPECT_EQ(zip.substr(at + 46, name.size()), name);
    at += 46 + name.size();
  }
  EXPECT_EQ(le(zip, at, 4), 0x06054B50u);
  EXPECT_EQ(le(zip, at + 4, 4), 0u);
  EXPECT_EQ(le(zip, at + 8, 2), 3u);
  EXPECT_EQ(le(zip, at + 10, 2), 3u);
  EXPECT_EQ(le(zip, at + 12, 4), at - dir);
  EXPECT_EQ(le(zip, at + 16, 4), dir);
  EXPECT_EQ(le(zip, at + 20, 2), 0u);
  EXPECT_EQ(zip.size(), at + 22);

  // And our own listing passes every member.
  std::vector<std::string> lines;
  zip_test_listing(path("PACKET.QWK"), [&](const ZipTestLine& l) {
    lines.push_back(l.text);
    return true;
  });
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 5), "  OK\n");
}

TEST_F(ZipWriter, AnUnreadableFileFailsTheWholeArchive) {
  ASSERT_EQ(write_file_atomic(path("A.DAT"), "a"), 0);
  ASSERT_EQ(write_file_atomic(path("OUT.ZIP"), "the old packet"), 0);
  std::string problem;
  EXPECT_EQ(zip_writer(path("OUT.ZIP"), {path("A.DAT"), path("MISSING.DAT")}, &problem), -1);
  EXPECT_EQ(problem, path("MISSING.DAT"));
  // No short packet: the old file stands, and no temporary file is left.
  EXPECT_EQ(read_whole_file(path("OUT.ZIP")), "the old packet");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"A.DAT", "OUT.ZIP"}));

  EXPECT_EQ(zip_writer(path("no/such/folder/OUT.ZIP"), {path("A.DAT")}, &problem), -1);
  EXPECT_EQ(problem, "");
}

TEST(DosTime, PacksLocalTime) {
  struct tm tm = {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 1;  // February
  tm.tm_mday = 29;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 59;
  tm.tm_isdst = -1;
  DosTime d = dos_time(mktime(&tm));
  EXPECT_EQ(d.time, 23 * 2048 + 59 * 32 + 29);
  EXPECT_EQ(d.date, (2024 - 1980) * 512 + 2 * 32 + 29);
  DosTime early = dos_time(0);  // 1970: before what the format holds
  EXPECT_EQ(early.date, 1 * 32 + 1);
  EXPECT_EQ(early.time, 0);
}

}  // namespace
}  // namespace tarq
