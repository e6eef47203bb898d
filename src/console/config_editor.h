#pragma once

#include <string_view>

#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// The sysop's configuration editor. It edits a working copy of the current
// configuration and publishes it (config_publish) whenever a screen is left
// with changes, so running sessions switch to the new settings at once and
// never see a half-edited record. Returns 1 after "Save and exit", 0 after
// leaving without saving.
int config_editor(Context& context);

// One visit of the editor: the working copy and whether it differs from
// TARQ.INI.
struct ConfigEditing {
  Config work;
  Config at_start;  // what sessions saw when the visit began
  FileVersion source;  // the state of TARQ.INI that `work` started from
  bool unsaved = false;
};

// Publishes the working copy when it differs from the current snapshot.
void publish_work(ConfigEditing& editing);
// Writes TARQ.INI; on success publishes and clears the unsaved flag. Prints
// the outcome. 0, or -1 when the file could not be written or was changed on
// disk since the visit read it (then it is left as it is).
int save_editing(Context& context, ConfigEditing& editing);
// Throws away the visit's changes: TARQ.INI is read again (the settings of
// the visit's start when it cannot be read) and published.
void discard_editing(ConfigEditing& editing);

// Runs the screen of a main-menu key (1-9, A-H, N, S, U) on the working copy.
void run_config_screen(Context& context, ConfigEditing& editing, char key);

// The ANSI bar menu: the key of the chosen item, or Esc (27), 'Q' or 'X'.
int config_bar_menu(Context& context, bool unsaved);

// A screen that takes the place of the editor's own under that key ('3'
// databases, '7' networks, 'C' random messages, 'G' heart colours, 'H'
// diagnostics), for a program that offers its own.
using ConfigScreen = void (*)(Context& context, ConfigEditing& editing);
void register_config_screen(char key, ConfigScreen screen);

// The lists behind the Database and Network menus, for those screens.
void edit_topic_groups(Context& context, ConfigEditing& editing);
void edit_databases(Context& context, ConfigEditing& editing, char kind);  // 'M', 'F', 'O'
void finish_databases(ConfigEditing& editing);  // the tidy-up when the Database menu is left
void edit_networks(Context& context, ConfigEditing& editing);

}  // namespace tarq
