#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_member.h"

namespace tarq {

// The name a member is written under: the part after the last '/' or '\',
// without control bytes, without the characters < > : " | ? *, without
// leading dots and blanks, cut to 63 bytes. "" when nothing usable remains
// (".", "..", a folder entry, ...): such a member is not written.
std::string zip_safe_name(std::string_view member_name);

// A member zip_extract_all did not write, and why.
struct ZipRefusal {
  std::string name;  // as stored in the archive
  ZipStatus status;
  std::string reason;  // zip_status_text: "CRC ERROR", "UNSUPPORTED bzip2", ...
};

struct ZipExtractReport {
  std::vector<ZipRefusal> refused;
};

// Creates the folder when missing and writes every good member into it under
// its safe name (members with the same safe name overwrite each other in
// order). A member is written only when it unpacked whole with the right size
// and CRC-32; each file appears complete or not at all. Folder entries (names
// ending in '/' or '\') are passed over; every other member not written is
// listed in *report. The number of files written, or -1 when the archive
// cannot be read or the folder cannot be made.
int zip_extract_all(const std::string& path, const std::string& folder,
                    ZipExtractReport* report = nullptr, const ZipLimits& limits = {});

}  // namespace tarq
