#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The sysop's full-screen editor of DEFAULT.S on the local console: pages
// through the numbered strings, edits their lines and descriptions, saves
// (keeping one backup) and loads the saved strings into the running system.

// A body line holds at most this many typed characters.
inline constexpr size_t kStringLineMax = 250;

// The file as the editor holds it: every line in file order (nothing is
// dropped or rewritten) and the positions of the string markers ("~N" with
// N of 1 or more).
struct StringEditing {
  std::vector<std::string> lines;
  std::vector<size_t> index;  // line positions of the markers, in file order
  size_t current = 0;         // position in `index`
  size_t line = 0;            // line within the current string's body
  size_t column = 0;
  size_t top = 0;             // first body line shown
  bool modified = false;
  std::string status;         // one-time message on the status row
  std::string path;
};

// The number of a marker line ("~12 Logon prompt" is 12), or 0 for any other
// line ("~0", "~x", text).
int string_marker_number(std::string_view line);
// The description of a marker line: the text after its digits and the blanks
// and TABs that follow them.
std::string string_marker_description(std::string_view line);

// Splits file text at LF (a CR before it is dropped; a final LF adds no line)
// and indexes the markers.
void string_editing_set_text(StringEditing& e, std::string_view text);
void string_editing_reindex(StringEditing& e);
// The file text: every line followed by CR LF.
std::string string_editing_text(const StringEditing& e);

// Makes string `i` of the index current: line, column and scroll 0; an empty
// body gets one empty line.
void string_editing_select(StringEditing& e, size_t i);
// The string whose number is n, or -1.
int string_editing_find(const StringEditing& e, int number);
int string_editing_number(const StringEditing& e, size_t i);
// Body lines of the current string: [first, end) in `lines`.
size_t string_body_first(const StringEditing& e);
size_t string_body_end(const StringEditing& e);

// The keys of the editing screen that change or move within the current
// string (printable, Ctrl-C, Enter, Backspace, Delete, Ctrl-Y, arrows, Home,
// End). A change that would start a body line with "~" (which would read as
// a marker, or be dropped, when the file is loaded) is refused with a status
// message, however it would come about. True when the key was one of these.
bool string_editing_key(StringEditing& e, int key, bool insert_mode);
// Replaces the current string's description ("~N description").
void string_editing_describe(StringEditing& e, std::string_view description);

// Saving: the first save copies the file on disk to the backup (DEFAULT.S
// gives DEFAULT.BAK; an existing backup is never replaced), then the new
// text replaces the file through a temporary file and a rename, so a failed
// write leaves the old file whole. 0, or -1 (the edits and the modified flag
// are kept).
std::string string_backup_path(const std::string& path);
int string_editing_save(StringEditing& e);

// Where DEFAULT.S is (Text path, then Main), or the Text path's name for it.
std::string default_strings_path();

// The editor on the console. `reload` loads the string sets into the running
// system and returns how many were loaded (F9, and Y at the quit question).
// Returns when the sysop quits or the console is lost (edits not saved are
// then dropped).
void string_editor(const std::function<int()>& reload);

}  // namespace tarq
