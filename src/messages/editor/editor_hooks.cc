#include "messages/editor/editor_hooks.h"

#include "menus/menu_hooks.h"
#include "messages/editor/editor.h"

namespace tarq {

void register_editor_hooks() { register_file_editor(edit_file); }

}  // namespace tarq
