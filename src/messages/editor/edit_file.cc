#include <string>

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/editor/text_lines.h"
#include "session/output.h"

namespace tarq {

namespace {

// A replaced file keeps its permissions, so a private file stays private;
// the configuration, which holds secrets, is private whatever it was.
unsigned mode_for(const std::string& path) {
  if (equals_nocase(file_name_part(path), "TARQ.INI")) return 0600;
  const int mode = file_mode(path);
  return mode >= 0 ? static_cast<unsigned>(mode) & 0777 : kPrivateFileMode;
}

// Loads the file's lines. False (with a message) when saving the edited text could lose part of the file: it
// cannot be read, has more lines than the editor holds, or a line longer than an editor line.
bool load_lines(Context& context, const std::string& path, TextLines& lines) {
  if (file_mtime(path) < 0) return true;  // a new file
  std::optional<std::string> text = read_whole_file(path);
  if (!text) {
    put_textf(context, "\0036Unable to read %s.\0030\n", path.c_str());
    return false;
  }
  lines = split_text(*text, kEditorLineLimit + 1);
  drop_trailing_empty(lines);
  if (lines.size() > static_cast<size_t>(kEditorLineLimit)) {
    put_textf(context, "\0036%s has more than %d lines; the editor cannot hold it.\0030\n", path.c_str(),
              kEditorLineLimit);
    return false;
  }
  // split_text cut long lines; find one in the original so nothing is lost unseen.
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    if (trim_right(std::string_view(*text).substr(start, end - start)).size() > kEditorLineBytes) {
      put_textf(context, "\0036%s has lines longer than %zu characters; the editor cannot hold them.\0030\n",
                path.c_str(), kEditorLineBytes);
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

void edit_file(Context& context, const std::string& path) {
  TextLines lines;
  if (!load_lines(context, path, lines)) return;
  if (!edit_text(context, file_name_part(path), lines, kEditorLineLimit)) return;
  if (write_file_atomic(path, join_lines(lines), mode_for(path)) != 0) {
    put_textf(context, "\0036Unable to write %s.\0030\n", path.c_str());
    return;
  }
  put_textf(context, "\0035Saved %s.\0030\n", path.c_str());
}

}  // namespace tarq
