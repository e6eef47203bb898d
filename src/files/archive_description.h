#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Descriptions an uploader put in a ZIP archive: FILE_ID.DIZ or DESC.SDI.

struct ArchiveDescription {
  std::string short_text;  // the first non-empty line, at most 80 characters
  std::string long_text;   // the whole text, cut to what a long description holds
};

// Builds both texts from the member's bytes: every control byte but CR and LF
// becomes a blank; the long text is cut to kLongDescriptionMax bytes (at a
// line end when one is near); the short text is the first line after leading
// CR, LF and blanks, at most 80 characters, trailing blanks removed.
ArchiveDescription parse_archive_description(std::string_view text);

// Finds the first member named FILE_ID.DIZ or DESC.SDI (its last path part,
// ignoring case) in the ZIP at path and parses it. False when the file is no
// ZIP, has no such member or it cannot be unpacked.
bool read_archive_description(const std::string& path, ArchiveDescription& out);

}  // namespace tarq
