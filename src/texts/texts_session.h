#pragma once

#include <string>
#include <vector>

#include "session/context.h"

namespace tarq {

// What the texts subsystem holds for a session: the file list of the text
// section the caller has open. Kept in the session's slot, so a hang-up in
// the middle of a section leaves nothing behind once the session ends.
struct TextsState {
  std::vector<std::string> section_files;
};

TextsState& texts_state(Context& context);

// The caller's Base (role 0) or Prompt (role 1) colour as the heart colour.
void set_role_color(Context& context, int role);

}  // namespace tarq
