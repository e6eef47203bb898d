#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/context.h"

namespace tarq {

// Lines of a text being composed; each at most 80 bytes (a heart code counts as two bytes, no column).
using TextLines = std::vector<std::string>;
inline constexpr int kEditorLineLimit = 200;
inline constexpr size_t kEditorLineBytes = 80;

// Edits `lines` (already holding lines.size() lines, e.g. quoted ones). 1 when saved (lines then holds the text,
// empty lines at the end dropped; 0 lines means the caller treats it as an abort), 0 when aborted.
// Full-screen when context.ansi, the user's full-screen-editor setting and video_mode 1 or 2; else the line editor.
int edit_text(Context& context, std::string_view title, TextLines& lines, int limit);
// The quoting dialog: appends chosen lines of `source` as "> line".
void quote_text(Context& context, std::string_view source, TextLines& lines, int limit);
// Lines joined, each followed by CR LF (the stored body form).
std::string join_lines(const TextLines& lines);
// Splits a stored body (CR LF or LF) back into lines, trailing white space removed, each cut to 80 bytes.
TextLines split_text(std::string_view text, int limit);
// Edits a text file; refuses (with a message) a file with more lines than the editor holds.
void edit_file(Context& context, const std::string& path);

// The two editors by name, for callers that must choose one themselves.
int line_editor(Context& context, TextLines& lines, int limit);
int full_screen_editor(Context& context, std::string_view title, TextLines& lines, int limit);

// The full-screen editor's U)pload key receives a file through
// services().text_upload_receiver; while that is empty uploading says it is
// not available.

}  // namespace tarq
