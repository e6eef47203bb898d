// Drives the archive code from the command line for the tests against other
// ZIP programs:
//   zip_tool_helper walk ARCHIVE
//   zip_tool_helper test ARCHIVE [MEMBER_MAX ARCHIVE_MAX]
//   zip_tool_helper extract ARCHIVE FOLDER [MEMBER_MAX ARCHIVE_MAX]
//   zip_tool_helper write ARCHIVE FILE...
// Exit status 0 on success, 1 when the operation reported failure, 2 on
// wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/zip_extract.h"
#include "archive/zip_reader.h"
#include "archive/zip_test_listing.h"
#include "archive/zip_writer.h"

namespace {

tarq::ZipLimits limits_from(int argc, char** argv, int at) {
  tarq::ZipLimits limits;
  if (argc > at + 1) {
    limits.member_max = static_cast<uint32_t>(std::strtoul(argv[at], nullptr, 10));
    limits.archive_max = std::strtoull(argv[at + 1], nullptr, 10);
  }
  return limits;
}

int walk(const std::string& path) {
  int rc = tarq::zip_walk(path, [](const tarq::ZipMember& m, std::string_view) {
    std::printf("%s\t%u\t%u\t%u\t%u\t%08x\n", m.name.c_str(), m.method, m.flags, m.size, m.packed_size, m.crc);
    return false;
  });
  return rc == 0 ? 0 : 1;
}

int test(const std::string& path, const tarq::ZipLimits& limits) {
  int rc = tarq::zip_test_listing(
      path,
      [](const tarq::ZipTestLine& line) {
        std::fputs(line.text.c_str(), stdout);
        return true;
      },
      limits);
  return rc == 0 ? 0 : 1;
}

int extract(const std::string& path, const std::string& folder, const tarq::ZipLimits& limits) {
  tarq::ZipExtractReport report;
  int n = tarq::zip_extract_all(path, folder, &report, limits);
  if (n < 0) return 1;
  std::printf("written %d\n", n);
  for (const tarq::ZipRefusal& r : report.refused)
    std::printf("refused %s: %s\n", r.name.c_str(), r.reason.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  if (cmd == "walk") return walk(argv[2]);
  if (cmd == "test") return test(argv[2], limits_from(argc, argv, 3));
  if (cmd == "extract" && argc >= 4) return extract(argv[2], argv[3], limits_from(argc, argv, 4));
  if (cmd == "write") {
    std::string problem;
    if (tarq::zip_writer(argv[2], std::vector<std::string>(argv + 3, argv + argc), &problem) == 0) return 0;
    std::printf("failed: %s\n", problem.c_str());
    return 1;
  }
  return 2;
}
