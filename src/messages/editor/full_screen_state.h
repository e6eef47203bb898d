#pragma once

#include <string>

#include "messages/editor/editor.h"

namespace tarq {

// The full-screen editor's text and cursor, and what one key does to them. No terminal here: the editor
// draws what the result of apply_key says changed.

struct FullScreenState {
  TextLines lines;        // never empty while editing
  int limit = kEditorLineLimit;
  int line = 0;           // cursor line
  size_t column = 0;      // byte index in the cursor line, never inside a heart code
  int wanted = 0;         // screen column kept while moving up and down
  int top = 0;            // first line in view
  int rows = 21;          // text rows on the screen
  bool insert = true;
  std::string cut;        // the Ctrl-Y line
  bool escape = false;    // the previous key was a lone Escape
  bool heart = false;     // Ctrl-P waits for its colour key
  int dirty_from = 0;     // first line whose row must be redrawn after kStructure
};

enum class KeyEffect {
  kNone,       // nothing changed
  kCursor,     // the cursor moved within the text
  kLine,       // the cursor line's text changed
  kAppended,   // one character was added at the end of the cursor line (just echo it)
  kStructure,  // lines were added, removed or joined from dirty_from on
  kBell,
  kRedraw,     // Ctrl-L
  kHelp,       // Ctrl-Z
  kColors,     // Ctrl-P then "?"
  kMenu,       // Escape twice
  kSave,       // Enter on a "/S" line
};

// Starts editing `lines`: an empty text gets one empty line; the cursor goes to the end of the last line.
void fs_start(FullScreenState& state, TextLines lines, int limit, int rows);
KeyEffect apply_key(FullScreenState& state, int key);
// Moves the view so the cursor line is in it; true when it moved.
bool scroll_to_cursor(FullScreenState& state);
// Appends uploaded lines while the count is below the limit; a text of one empty line takes the first of them.
void append_lines(FullScreenState& state, const TextLines& more);

}  // namespace tarq
