#pragma once

#include <string>
#include <vector>

namespace tarq {

// What the command line asked for. The server program and tarqcfg share the
// same options; each ignores the ones that are not its own.
struct Options {
  bool usage = false;       // /?, /H, /HELP: print the usage text and exit 0
  bool import = false;      // /IMPORT folder
  std::string import_folder;
  bool qnet = false;        // /QNET [network]
  std::string qnet_name;
  bool pyrlmesh = false;    // /PYRLMESH
  bool backup = false;      // /BACKUP folder (tarqcfg: copy the board there)
  std::string backup_folder;
  int port = -1;            // /PORT n: -1 leaves the configured value, 0 any free port
  int nodes = 0;            // /NODES n: 0 leaves the configured value, else 1..64
  bool dir_given = false;   // /DIR path
  std::string dir;
  bool nowfc = false;       // /NOWFC (server: run headless)
  bool local = false;       // /LOCAL (server: local console login)
};

// Parses argv[1..]. Options begin with '-' or '/' (a second '-' is skipped
// too), or are bare words; names ignore case; unknown arguments are ignored.
// A '/' word counts as an option only when it names a known option, so
// "/DIR /srv/bbs" takes an absolute path. Parsing stops at a usage option.
Options parse_options(const std::vector<std::string>& args);

// The usage text, with the product name and version filled in.
std::string usage_text();

}  // namespace tarq
