#pragma once

#include <array>
#include <string>
#include <string_view>

#include "menus/fb_file.h"
#include "session/context.h"

namespace tarq {

// Where a caller stands in the menus: the session's menu slot, made on first
// use and reset when run_menu starts.
struct MenuState {
  FunctionBlock fb;          // the menu now loaded
  std::string current_fb;    // name of the FB now loaded
  std::string previous_fb;   // the current name before the last load
  std::string link_target;   // FB to load next; set by type-5 entries and scripts
  int menu_rows = 0;         // lines the menu took when last drawn; 0 unknown
};

// The menu state of a session.
MenuState& menu_state(Context& context);

// The menu loop, starting with the FB `name` (the logon passes "MAIN" or the
// name a start-up script chose). Returns only when neither that FB nor
// MAIN.FB can be loaded; the session otherwise ends inside it by HangUp.
void run_menu(Context& context, std::string_view name);

// Runs a type-3 (standard I/O) or type-4 (socket) command: %1 expanded to the
// channel, HXAUX/KQWK/KCONFIG/KCLEANDB and command keywords handled inside,
// anything else started as a program. 0, -1 for an unknown HXAUX function, or
// the program's exit code (-1 when it could not start).
int run_menu_program(Context& context, std::string_view command, int type);

// The base selection and the topic choice with the topics the loaded menu
// offers: the services the message reader and the quick scan call.
void menu_select_base(Context& context);
void menu_choose_topic(Context& context);

}  // namespace tarq
