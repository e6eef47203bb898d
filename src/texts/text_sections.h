#pragma once

#include <string>
#include <vector>

#include "session/context.h"

namespace tarq {

// Most files a section offers, and the longest name kept of each.
inline constexpr size_t kSectionFilesMax = 200;
inline constexpr size_t kSectionNameMax = 63;

// The texts of a section folder: its files (not sub-folders), names cut to
// 63 characters, the first 200 the listing gives, sorted ignoring case.
// Empty when the folder cannot be listed.
std::vector<std::string> section_file_names(const std::string& folder);

// The `textfiles` command: the caller picks an offered text section, then
// reads its texts; the sysop also adds (upload) and deletes texts.
void text_sections(Context& context);

}  // namespace tarq
