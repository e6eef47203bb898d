#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/config/config.h"

namespace tarq {

// A file the program carries in itself.
struct BuiltInFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// The starter board (menus, screens, texts), built into the program from the
// source tree's starter/ folder so that a copy of the program anywhere
// installs the same board. Sorted by name.
std::span<const BuiltInFile> built_in_starter_files();

// Installs the starter board into the configured folders: .FB files to
// Scripts, screens and texts to Text. Call on a first run when no legacy
// installation was found. Does nothing when Scripts already holds a MAIN.FB;
// never replaces an existing file. The number of files written, or -1 when
// the starter files hold no MAIN.FB or a write failed.
int install_starter_board(const Config& c);

// The same from the files of `starter_folder` instead of the built-in ones.
int install_starter_board(const Config& c, const std::string& starter_folder);

// Adds the starter board's text section (the texts installed in Text/BOARD)
// to a fresh configuration that has none, and the custom base WALL (topic
// group W) the starter scripts' one-liner wall writes to; turns the FTP
// server on at kStarterFtpPort.
void add_starter_sections(Config& c);

// The FTP port the starter board's configuration turns on.
inline constexpr int kStarterFtpPort = 2121;

// Adds the starter board's doors to a fresh configuration that has none:
// "Colossal Cave Adventure" (Debian's bsdgames, a standard-I/O door) and
// "Guess the Number" (guess_door, the board's own socket door, found in
// `program_folder`, the folder of the running program).
void add_starter_doors(Config& c, const std::string& program_folder);

}  // namespace tarq
