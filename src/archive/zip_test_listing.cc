#include "archive/zip_test_listing.h"

#include <cstdio>

namespace tarq {

namespace {

std::string format_line(const char* format, const std::string& name, const std::string& size,
                        const std::string& packed, const std::string& result) {
  char line[160];
  std::snprintf(line, sizeof line, format, name.c_str(), size.c_str(), packed.c_str(), result.c_str());
  return line;
}

// Member names come from whoever made the archive: control bytes (escape
// sequences, heart codes) are shown as '?' rather than sent to the terminal.
std::string shown_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

}  // namespace

int zip_test_listing(const std::string& path, const std::function<bool(const ZipTestLine&)>& show,
                     const ZipLimits& limits) {
  show({ZipTestLine::Kind::Heading, format_line("%-40s %10s %10s  %s\n", "Name", "Size", "Packed", "Test")});
  long files = 0;
  long errors = 0;
  ZipBudget budget(limits);
  std::string data;
  int rc = zip_walk(path, [&](const ZipMember& m, std::string_view archive) {
    ZipStatus status = zip_unpack_member(archive, m, limits, budget, &data);
    data = std::string();  // a member's bytes are not kept past its test
    char line[160];
    std::snprintf(line, sizeof line, "%-40.40s %10u %10u  %s\n", shown_name(m.name).c_str(), m.size,
                  m.packed_size, zip_status_text(status, m).c_str());
    ++files;
    if (zip_status_is_error(status)) ++errors;
    return !show({ZipTestLine::Kind::Member, line});
  });
  if (rc != 0) return -1;
  char summary[80];
  std::snprintf(summary, sizeof summary, "\0035%ld file(s), %s\0030\n", files,
                errors > 0 ? "errors found" : "archive tests OK");
  show({ZipTestLine::Kind::Summary, summary});
  return 0;
}

}  // namespace tarq
