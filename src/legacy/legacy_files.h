#pragma once

#include <string>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// Copying the predecessor's menus, scripts, display and string files into
// the board's folders, where the menu engine, the script interpreter and the
// display code read them as they are.
//
// The import folder and its subfolders V, TXT and DATA are visited in that
// order (a source folder that is the board's Text, Scripts or Data folder is
// skipped). By extension: .FB and .V go to Scripts; .MNU .RIP .QXG .ANS .ASC
// .S .STR .PDM .BMP .ICO .HLP and .TXT to Text; .CFG, .LST and ZIPCOMNT.TXT
// to Main. The predecessor's main, database, group, channel and modem
// settings are not copied. Each copy replaces a file of that name ignoring
// case, written whole (a temporary file renamed over it), so an interrupted
// copy leaves the old file or the new one and a second run the same result.
//
// Only regular files are read: a FIFO, device or socket is left out, and so
// is a symbolic link that leads out of the import folder.

// The folder a file of this (upper-case) name goes to, "" when none.
std::string legacy_destination(const std::string& name, const Config& c);

struct LegacyCopyResult {
  int copied = 0;
  std::vector<std::string> refused;  // source paths that are not regular files inside the import folder
  std::vector<std::string> failed;   // source paths that could not be read or written
};

LegacyCopyResult copy_legacy_files(const std::string& folder, const Config& c);

}  // namespace tarq
