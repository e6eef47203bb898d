#pragma once

#include <string>

#include "core/config/config.h"

namespace tarq {

// Copies the starter board (menus, screens, texts) from `starter_folder` into
// the configured folders: .FB files to Scripts, everything else to Text. Call
// on a first run when no legacy installation was found. Does nothing when
// Scripts already holds a MAIN.FB; never replaces an existing file. The number
// of files copied, or -1 when the starter folder holds no MAIN.FB or a copy
// failed.
int install_starter_board(const Config& c, const std::string& starter_folder);

}  // namespace tarq
