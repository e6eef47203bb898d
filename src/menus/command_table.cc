#include "menus/command_table.h"

#include <array>
#include <vector>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "menus/commands.h"

namespace tarq {

namespace {

constexpr size_t kKeywordMax = 31;

// In search order. A keyword whose subsystem is not in this build has no row
// yet; menus then fall back to a script of that name.
constexpr CommandRow kCommands[] = {
    {"listcallers", cmd_listcallers},
    {"random", cmd_random},
    {"logoff", cmd_logoff},
    {"logoffyn", cmd_logoffyn},
    {"stack", cmd_stack},
    {"editfile", cmd_editfile},
    {"listbases", cmd_listbases},
    {"selectbase", cmd_selectbase},
    {"choosetopic", cmd_choosetopic},
    {"prevbase", cmd_prevbase},
    {"nextbase", cmd_nextbase},
    {"door", cmd_door},
    {"maintenance", cmd_maintenance},
    {"cls", cmd_cls},
};

std::vector<CommandRow> all_rows() {
  std::vector<CommandRow> rows(std::begin(kCommands), std::end(kCommands));
  for (auto part : {message_commands(), email_commands(), sysop_commands()}) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> rows = all_rows();
  return rows;
}

const CommandRow* find_command(std::string_view word) {
  for (const CommandRow& row : command_table())
    if (equals_nocase(row.keyword, word)) return &row;
  return nullptr;
}

bool run_aux_function(Context& context, std::string_view text) {
  std::string_view rest = skip_blanks(text);
  size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  std::string_view word = rest.substr(0, std::min(n, kKeywordMax));
  const CommandRow* row = find_command(word);
  if (!row) return false;
  std::string_view argument = skip_blanks(rest.substr(n));
  context.output.aborted = 0;
  context.output.nonstop = 0;
  if (cfg().LogDetail) {
    std::string whole(text);
    log_line(context.channel, "%s: %s", context.user.handle.c_str(), whole.c_str());
  }
  row->handler(context, argument);
  context.output.aborted = 0;
  return true;
}

}  // namespace tarq
