#include <array>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "menus/command_table.h"
#include "qnet/call_out.h"
#include "qnet/network_state.h"
#include "qnet/poller.h"
#include "qwk/qwk_door.h"
#include "session/output.h"

// Offline mail: the QWK mail door under both of its keywords.
namespace tarq {

namespace {

void cmd_qwk(Context& c, std::string_view) { qwk_mail_door(c); }

// Calls QWK networks now, on the caller's thread, showing the progress: every
// enabled network, or the one the argument names. Sysops only.
void cmd_qnet(Context& c, std::string_view argument) {
  if (c.user.security_level <= 254) return;
  const std::string name(trim(argument));
  const std::shared_ptr<const Config> conf = cfg_snapshot();
  bool any = false;
  for (size_t i = 0; i < conf->Networks.size(); ++i) {
    const NetworkDef& net = conf->Networks[i];
    if (!network_selected(net, name)) continue;
    any = true;
    put_textf(c, "\n\0035Calling %s (%s)...\0030\n", net.Name.c_str(), net.Style == 1 ? "Zentrix QWK" : "Skelmir QWK");
    flush_output(c);
    network_call_out(static_cast<int>(i), [&c](const std::string& text) {
      put_textf(c, "  %s\n", cut(text, 400).c_str());
      flush_output(c);
    });
    put_textf(c, "\0033%s\0030\n", network_run_state(net.Name).status.c_str());
  }
  if (!any) put_textf(c, "\nNo QWK network %s.\n", name.empty() ? "is enabled" : "by that name");
}

constexpr std::array kQwkCommands{
    CommandRow{"kqwk", cmd_qwk},
    CommandRow{"qwk", cmd_qwk},
    CommandRow{"qnet", cmd_qnet},
};

}  // namespace

std::span<const CommandRow> qwk_commands() { return kQwkCommands; }

}  // namespace tarq
