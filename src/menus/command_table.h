#pragma once

#include <span>
#include <string_view>

#include "session/context.h"

namespace tarq {

// One row of the command table: a keyword that menus, scripts and HXAUX
// commands name, and its handler. The argument is the rest of the text after
// the keyword and its blanks ("" when none).
using CommandHandler = void (*)(Context& context, std::string_view argument);
struct CommandRow {
  std::string_view keyword;
  CommandHandler handler;
  // A row without a handler is a keyword of the board's vocabulary whose
  // feature this build does not have yet: running it tells the caller so,
  // naming the feature, rather than doing nothing or starting a script.
  std::string_view feature = {};
};

// Rows each subsystem contributes, defined beside its handlers.
std::span<const CommandRow> message_commands();  // commands_messages.cc
std::span<const CommandRow> email_commands();    // commands_email.cc
std::span<const CommandRow> file_commands();     // commands_files.cc
std::span<const CommandRow> sysop_commands();    // commands_sysop.cc
std::span<const CommandRow> community_commands();  // commands_community.cc
std::span<const CommandRow> text_commands();     // commands_texts.cc
std::span<const CommandRow> qwk_commands();      // commands_qwk.cc

// The rows in search order: the menus' own, then each subsystem's, then the
// keywords whose feature is still to come.
std::span<const CommandRow> command_table();

// The row whose keyword equals `word` ignoring case, or nullptr.
const CommandRow* find_command(std::string_view word);

// Looks up the first word of `text` (at most 31 characters) and runs its
// handler with the rest. False when the word is not a keyword.
bool run_aux_function(Context& context, std::string_view text);

}  // namespace tarq
