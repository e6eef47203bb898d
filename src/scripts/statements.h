#pragma once

#include <cstdarg>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scripts/script_program.h"
#include "scripts/script_state.h"
#include "scripts/script_values.h"
#include "session/context.h"

namespace tarq {

// What a statement works with: the session, its script state and the script
// running, with the helpers every statement family uses.
struct ScriptRun {
  Context& c;
  ScriptState& s;
  ScriptProgram& p;
  size_t line_number = 0;  // 1-based, of the line running

  std::string eval(std::string_view expression);
  double number(std::string_view expression);
  // Assigns to the variable `target` names; nothing when it names none.
  void assign(std::string_view target, std::string_view value);
  bool is_target(std::string_view target);
  // A name argument: a letter variable is evaluated, a plain word is taken
  // as written, anything else is evaluated.
  std::string name(std::string_view argument);
  // A log line naming the script file and line: "Script NAME.V line N: ...".
  void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The script has waited on purpose (delay, a program, a transfer): the
  // runaway guard starts counting again.
  void waited();
};

// A statement: 0 to go on with the next line, non-zero to end the script.
using StatementHandler = int (*)(ScriptRun& run, std::string_view argument);
struct StatementRow {
  std::string_view keyword;  // upper case
  StatementHandler handler;
};

// The families, each beside its handlers.
std::span<const StatementRow> control_statements();   // script_engine.cc
std::span<const StatementRow> screen_statements();    // statements_screen.cc
std::span<const StatementRow> text_statements();      // statements_text.cc
std::span<const StatementRow> file_statements();      // statements_files.cc
std::span<const StatementRow> system_statements();    // statements_system.cc
std::span<const StatementRow> database_statements();  // statements_database.cc

// Runs one line as a statement (if ... then X).
int execute_line(ScriptRun& run, std::string_view line);

}  // namespace tarq
