// File statements: one open text file, deleting and testing files, listing a
// folder, and sending or receiving a file. Every name is joined to the Main
// path and must stay among the board's folders (board_paths.h); a name that
// leaves them is refused with a log line.

#include <string>
#include <vector>

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/transfer_flow.h"
#include "scripts/board_paths.h"
#include "scripts/statements.h"

namespace tarq {

namespace {

// A file a script reads is read whole at `open`; more than this is refused.
constexpr int64_t kReadFileMax = 16 * 1024 * 1024;
const char* const kEndOfFile = "!EOF!";


std::optional<std::string> path_of(ScriptRun& run, const std::string& name) {
  std::optional<std::string> path = board_path(name);
  if (!path && !name.empty()) run.error("path '%.80s' is outside the board", name.c_str());
  return path;
}

int open(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  ScriptTextFile& f = run.s.file;
  if (f.open) {
    run.error("File already OPEN.");
    return 0;
  }
  std::string mode_text = a.size() > 1 ? run.eval(a[1]) : std::string();
  char mode = mode_text.empty() ? 'O' : upper_char(mode_text[0]);
  if (mode != 'I' && mode != 'A') mode = 'O';
  std::optional<std::string> path = path_of(run, run.eval(a[0]));
  if (!path) return 0;
  if (mode == 'I') {
    std::optional<std::string> text;
    int64_t length = file_length(*path);
    if (file_exists(*path) && length <= kReadFileMax) text = read_whole_file(*path);
    if (!text) {
      run.error("File or Path OPEN/INPUT does not exist.");
      return 0;
    }
    f.content = std::move(*text);
  } else {
    // Created (or emptied) now, so a missing folder shows at open.
    int r = mode == 'A' ? append_file(*path, "") : write_file_atomic(*path, "");
    if (r != 0) {
      run.error("File or Path OPEN/OUTPUT does not exist.");
      return 0;
    }
    f.content.clear();
  }
  f.open = true;
  f.mode = mode;
  f.path = *path;
  f.offset = 0;
  return 0;
}

int close(ScriptRun& run, std::string_view) {
  run.s.file = ScriptTextFile{};
  return 0;
}

int write(ScriptRun& run, std::string_view argument) {
  ScriptTextFile& f = run.s.file;
  if (!f.open) {
    run.error("File not OPEN.");
    return 0;
  }
  if (f.mode == 'I') {
    run.error("Bad File Mode.");
    return 0;
  }
  append_file(f.path, run.eval(argument) + "\n");
  return 0;
}

int read(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  ScriptTextFile& f = run.s.file;
  if (!f.open) {
    run.error("File not OPEN.");
    run.assign(a[0], kEndOfFile);
    return 0;
  }
  if (f.mode != 'I') {
    run.error("Bad File Mode.");
    return 0;
  }
  if (f.offset >= f.content.size()) {
    run.assign(a[0], kEndOfFile);
    return 0;
  }
  size_t end = f.content.find('\n', f.offset);
  if (end == std::string::npos) end = f.content.size();
  std::string line = f.content.substr(f.offset, end - f.offset);
  f.offset = end + 1;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  run.assign(a[0], line.substr(0, kScriptValueMax));
  return 0;
}

int kill(ScriptRun& run, std::string_view argument) {
  std::optional<std::string> path = path_of(run, run.eval(argument));
  if (path && file_exists(*path)) file_delete(*path);
  return 0;
}

int checkfile(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 2) return 0;
  std::string name = run.eval(a[1]);
  std::optional<std::string> path = path_of(run, name);
  std::string result;
  if (!path) {
    result = "-1";
  } else if (file_exists(*path)) {
    int64_t size = file_length(*path);
    result = size == 0 ? "1" : std::to_string(size);
  } else {
    std::string folder(folder_part(*path));
    result = is_directory(folder.empty() ? "." : folder) ? "0" : "-1";
  }
  run.assign(a[0], result);
  return 0;
}

std::string next_listed(ScriptListing& l) { return l.next < l.names.size() ? l.names[l.next++] : std::string(); }

int findfirst(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 2) return 0;
  run.s.listing = ScriptListing{};
  std::string pattern_path = run.eval(a[1]);
  std::string pattern(file_name_part(pattern_path));
  std::string folder_name(folder_part(pattern_path));
  std::optional<std::string> folder = path_of(run, folder_name.empty() ? "." : folder_name);
  if (folder && !pattern.empty() && is_directory(*folder)) {
    for (const DirEntry& e : list_folder(*folder))
      if (!e.is_folder && wildcard_match(pattern, e.name)) run.s.listing.names.push_back(to_upper(e.name));
  }
  run.assign(a[0], next_listed(run.s.listing));
  return 0;
}

int findnext(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() == 0) return 0;
  run.assign(a[0], next_listed(run.s.listing));
  return 0;
}

int download(ScriptRun& run, std::string_view argument) {
  std::optional<std::string> path = path_of(run, run.eval(argument));
  if (!path) return 0;
  if (!file_exists(*path)) {
    run.error("download: no file '%.80s'", path->c_str());
    return 0;
  }
  download_files(run.c, {*path});
  run.waited();
  return 0;
}

int upload(ScriptRun& run, std::string_view argument) {
  std::optional<std::string> path = path_of(run, run.eval(argument));
  if (!path) return 0;
  bool into_folder = is_directory(*path);
  std::string folder = into_folder ? *path : std::string(folder_part(*path));
  std::string wanted = into_folder ? std::string() : std::string(file_name_part(*path));
  std::vector<std::string> names;
  receive_files(run.c, folder, names, 1);
  run.waited();
  if (names.empty() || wanted.empty() || names[0] == wanted) return 0;
  file_replace(join_path(folder, names[0]), join_path(folder, wanted));
  return 0;
}

constexpr StatementRow kFileStatements[] = {
    {"OPEN", open},           {"CLOSE", close},         {"WRITE", write},       {"READ", read},
    {"KILL", kill},           {"CHECKFILE", checkfile}, {"FINDFIRST", findfirst}, {"FINDNEXT", findnext},
    {"DOWNLOAD", download},   {"UPLOAD", upload},
};

}  // namespace

std::span<const StatementRow> file_statements() { return kFileStatements; }

}  // namespace tarq
