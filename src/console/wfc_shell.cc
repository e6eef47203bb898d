#include "console/wfc_shell.h"

#include "core/platform/console.h"
#include "core/platform/process.h"
#include "core/platform/signals.h"
#include "core/util/shell_quote.h"

namespace tarq {

int run_console_command(const std::string& command, const std::string& folder) {
  console_restore();
  int code;
  {
    ConsoleSignalsIgnored quiet;
    code = run_command(command, folder);
  }
  console_init();
  return code;
}

int run_console_shell(const std::string& folder) {
  return run_console_command(shell_quote(interactive_shell()), folder);
}

}  // namespace tarq
