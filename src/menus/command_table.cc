#include "menus/command_table.h"

#include <array>
#include <vector>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "menus/commands.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr size_t kKeywordMax = 31;

// In search order.
constexpr CommandRow kMenuCommands[] = {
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

// Keywords of the vocabulary whose feature is not in this build. They come
// last, so a subsystem that brings one finds its own row first; its row here
// is then removed.
constexpr CommandRow kComing[] = {
    {"qnet", nullptr, "Calling QWK networks"},
};

std::vector<CommandRow> all_rows() {
  std::vector<CommandRow> rows(std::begin(kMenuCommands), std::end(kMenuCommands));
  for (auto part : {message_commands(), email_commands(), file_commands(), sysop_commands(), community_commands(),
                    text_commands(), qwk_commands()})
    rows.insert(rows.end(), part.begin(), part.end());
  rows.insert(rows.end(), std::begin(kComing), std::end(kComing));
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
  if (row->handler) {
    row->handler(context, argument);
  } else {
    std::string feature(row->feature);
    put_textf(context, "\n\0036%s is not available on this board yet.\0030\n", feature.c_str());
  }
  context.output.aborted = 0;
  return true;
}

}  // namespace tarq
