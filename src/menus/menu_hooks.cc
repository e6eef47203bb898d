#include "menus/menu_hooks.h"

#include <atomic>

namespace tarq {

namespace {
std::atomic<FileEditor> g_editor{nullptr};
std::atomic<DoorMenu> g_door_menu{nullptr};
}  // namespace

void register_file_editor(FileEditor editor) { g_editor.store(editor); }
FileEditor file_editor() { return g_editor.load(); }
void register_door_menu(DoorMenu menu) { g_door_menu.store(menu); }
DoorMenu door_menu() { return g_door_menu.load(); }

}  // namespace tarq
