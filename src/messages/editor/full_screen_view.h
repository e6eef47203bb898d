#pragma once

#include <string>
#include <string_view>

#include "messages/editor/full_screen_state.h"
#include "session/context.h"

namespace tarq {

// The full-screen editor on a caller's screen: row 1 the title, row 2 a rule, the text below and the status
// line on the last row.
struct FullScreenEditor {
  FullScreenState state;
  std::string title;
  int screen_rows = 24;
};

enum class StepResult { kContinue, kSaved, kAborted };

// Sizes the editor from the caller's screen and starts it on `lines`.
void fs_setup(Context& context, FullScreenEditor& editor, std::string_view title, TextLines lines, int limit);
void fs_full_redraw(Context& context, FullScreenEditor& editor);
// Sizes the editor again from the caller's screen (the window changed) and draws it whole.
void fs_resize(Context& context, FullScreenEditor& editor);
// Applies one key and draws what it changed (the menu, help and colour list read their own keys).
StepResult fs_step(Context& context, FullScreenEditor& editor, int key);

}  // namespace tarq
