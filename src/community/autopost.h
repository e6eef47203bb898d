#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/context.h"

namespace tarq {

// AUTOPOST.TXT (Data folder): the autopost board, oldest entry first, entries
// separated by LF, byte 1, LF. An entry is a header line (handle and date)
// and up to three lines. Adding one keeps the seven newest before it.

inline constexpr std::string_view kAutopostSeparator = "\n\x01\n";
inline constexpr size_t kAutopostsRead = 16;
inline constexpr size_t kAutopostsKept = 7;
inline constexpr size_t kAutopostLines = 3;
inline constexpr size_t kAutopostLineMax = 76;

std::string autopost_file_path();

// The file's text split at the separators, at most `most` entries.
std::vector<std::string> split_autoposts(std::string_view text, size_t most = kAutopostsRead);

// A caller's text made safe to keep in a file that is shown with text codes:
// control bytes and colour codes dropped (notice_safe_text), '%' doubled so
// that no code of the reader's session expands.
std::string autopost_safe_text(std::string_view text);

// The entry of `handle` on `date` ("MM/DD/YY") with `lines`, made safe.
std::string autopost_entry(std::string_view handle, std::string_view date, const std::vector<std::string>& lines);

// Adds the entry under the file lock, keeping the last kAutopostsKept of the
// entries read. 0, or -1 when the file cannot be written (it keeps its old
// contents).
int add_autopost(const std::string& entry);

// The board: the entries, and for callers whose level reaches [Security]
// Autopost the offer to write one.
void autopost_board(Context& context);

}  // namespace tarq
