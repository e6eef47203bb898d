#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

// Writes a ZIP archive at path holding the files, stored (not compressed),
// each under the part of its path after the last '/' or '\', all with one
// time stamp (the current local time). The archive appears whole or not at
// all: when a file cannot be read, when sizes pass what the format holds
// (4 GiB, 65,535 members), or on a write error, the result is -1, an archive
// that was at path before is left as it was, and *problem (when given) names
// the file at fault (empty for the archive itself). 0 on success.
int zip_writer(const std::string& path, const std::vector<std::string>& files,
               std::string* problem = nullptr);

// MS-DOS time and date of a Unix time in local time: time = hour * 2048 +
// minute * 32 + second / 2, date = (year - 1980) * 512 + month * 32 + day.
// Times before 1980 give 1980-01-01 00:00.
struct DosTime {
  uint16_t time = 0;
  uint16_t date = 0;
};
DosTime dos_time(int64_t unix_time);

}  // namespace tarq
