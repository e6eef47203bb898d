#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The page the web listener serves: a fixed set of files read from the page
// folder when the listener starts. Only these names are served, so no path
// from a request ever reaches the file system.
struct WebFile {
  std::string path;          // as requested: "/xterm.js"
  std::string name;          // the file in the page folder
  std::string content_type;
  std::string body;
};

// The page folder: `configured` when given, else "web" beside the program,
// else "../share/tarquell/web" from the program's folder (an installed
// board). Empty when none holds the page.
std::string find_page_folder(const std::string& configured, const std::string& program_folder);

// Reads the page's files from `folder`. Files that cannot be read are left
// out and named in *missing (comma-separated).
std::vector<WebFile> load_web_page(const std::string& folder, std::string* missing);

// The file served at `path` ("/" is the page itself), or nullptr.
const WebFile* find_web_file(const std::vector<WebFile>& files, std::string_view path);

}  // namespace tarq
