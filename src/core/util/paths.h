#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Longest path the system stores (a 260-byte field less its NUL).
inline constexpr size_t kMaxPath = 259;

// Converts a configured or legacy path to this platform's form: every '\'
// becomes '/', and a leading drive letter ("C:") is dropped.
std::string native_path(std::string_view path);

// When name is absolute (begins with '/'), name; when folder is empty, name;
// otherwise folder and name joined with one '/'. Cut to kMaxPath. Both are
// converted with native_path first.
std::string join_path(std::string_view folder, std::string_view name);

// The part after the last '/' or '\' (the whole path when there is none).
std::string_view file_name_part(std::string_view path);
// The part before the last '/' (empty when there is none).
std::string_view folder_part(std::string_view path);

// When path lies under base (same case, followed by a separator), the rest
// after the separator; "." when it equals base; otherwise path unchanged.
std::string_view relative_path(std::string_view path, std::string_view base);

// Reduces a name that came from a caller or a remote peer to a bare file name:
// takes the part after the last '/' or '\', drops control bytes, leading dots
// and blanks. Returns "" when nothing usable remains (the caller refuses it).
std::string bare_file_name(std::string_view name);

}  // namespace tarq
