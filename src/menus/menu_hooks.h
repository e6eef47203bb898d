#pragma once

#include <string>

#include "session/context.h"

namespace tarq {

// Operations of later subsystems that menu commands open. Each registers
// itself at start-up; until then the command says it is not available.

// The full-screen editor on a text file.
using FileEditor = void (*)(Context& context, const std::string& path);
void register_file_editor(FileEditor editor);
FileEditor file_editor();

// The door menu ("door" without a command line).
using DoorMenu = void (*)(Context& context);
void register_door_menu(DoorMenu menu);
DoorMenu door_menu();

}  // namespace tarq
