#include "web/web_page.h"

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

struct PageFile {
  const char* path;
  const char* name;
  const char* content_type;
};

// The page and what it loads: xterm.js and its fit add-on come from npm at
// build time and are copied beside the page.
constexpr PageFile kPageFiles[] = {
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/terminal.js", "terminal.js", "text/javascript; charset=utf-8"},
    {"/terminal.css", "terminal.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
};

bool holds_page(const std::string& folder) { return file_exists(join_path(folder, "index.html")); }

}  // namespace

std::string find_page_folder(const std::string& configured, const std::string& program_folder) {
  if (!configured.empty()) return holds_page(configured) ? configured : std::string();
  for (const std::string& folder :
       {join_path(program_folder, "web"), join_path(program_folder, "../share/tarquell/web")}) {
    if (holds_page(folder)) return folder;
  }
  return {};
}

std::vector<WebFile> load_web_page(const std::string& folder, std::string* missing) {
  std::vector<WebFile> files;
  if (missing) missing->clear();
  for (const PageFile& f : kPageFiles) {
    std::optional<std::string> body = read_whole_file(join_path(folder, f.name));
    if (!body) {
      if (missing) *missing += (missing->empty() ? "" : ", ") + std::string(f.name);
      continue;
    }
    files.push_back(WebFile{f.path, f.name, f.content_type, std::move(*body)});
  }
  return files;
}

const WebFile* find_web_file(const std::vector<WebFile>& files, std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const WebFile& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

}  // namespace tarq
