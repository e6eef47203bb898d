#pragma once

#include <string>
#include <vector>

#include "legacy/legacy_import.h"

namespace tarq {

// What a sysop is told after an import: the summary line, then a line for
// each user or file that did not come over as it was (a name in use or not
// allowed, an account without a password, a file that is no regular file in
// the import folder, a failed write). Names are shown with their control
// bytes made visible ("^[").

// "Imported %d configuration file(s) and the menus, scripts and text from %s.\n"
std::string legacy_summary_line(const LegacyImportResult& result, const std::string& folder);

// The further lines, each ending in "\n", in the order of the files.
std::vector<std::string> legacy_note_lines(const LegacyImportResult& result);

}  // namespace tarq
