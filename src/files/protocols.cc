#include "files/protocols.h"

#include <vector>

#include "core/platform/log.h"
#include "session/services.h"
#include "core/util/shell_quote.h"
#include "core/util/strings.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/text_codes.h"
#include "session/transfer_channel.h"

namespace tarq {

namespace {

constexpr size_t kMaxProtocolKeys = 35;

const std::vector<ProtocolDef>& table(bool upload) { return upload ? cfg().ULProtocols : cfg().DLProtocols; }

}  // namespace

const ProtocolDef& protocol_at(bool upload, int index) { return table(upload)[static_cast<size_t>(index - 1)]; }

int choose_protocol(Context& c, bool upload, bool batch_only) {
  const std::vector<ProtocolDef>& t = table(upload);
  std::string allowed = "Q?\r";
  std::vector<int> offered;  // indexes into t
  for (size_t i = 0; i < t.size() && offered.size() < kMaxProtocolKeys; ++i) {
    if (batch_only && !t[i].Batch) continue;
    offered.push_back(static_cast<int>(i));
    const char key = upper_char(t[i].Key);
    if (allowed.find(key) == std::string::npos) allowed += key;
  }
  int fallback = -1;
  for (int i : offered)
    if (c.remembered_protocol != 0 && upper_char(t[static_cast<size_t>(i)].Key) == upper_char(c.remembered_protocol)) {
      fallback = i;
      break;
    }
  for (;;) {
    if (fallback >= 0)
      show_string(c, 70, "%pProtocol (?=List) [Enter=%s]: <", {t[static_cast<size_t>(fallback)].Name});
    else
      show_string(c, 69, "%pProtocol (?=List): <");
    const int key = get_hotkey(c, allowed);
    if (key == 0 || key == 'Q') {
      newline(c);
      return 0;
    }
    if (key == '?') {
      newline(c);
      const std::string base = expand_codes(c, "%b", {});
      for (int i : offered) {
        const ProtocolDef& p = t[static_cast<size_t>(i)];
        put_text(c, base);
        put_textf(c, "(%c) %s%s\n", p.Key, p.Name.c_str(), p.Batch ? " (batch)" : "");
      }
      show_string(c, 71, "%b(Q) Quit");
      continue;
    }
    int chosen = -1;
    if (key == '\r') {
      chosen = fallback;
    } else {
      for (int i : offered)
        if (upper_char(t[static_cast<size_t>(i)].Key) == key) {
          chosen = i;
          break;
        }
    }
    if (chosen < 0) continue;
    newline(c);
    c.remembered_protocol = t[static_cast<size_t>(chosen)].Key;
    return chosen + 1;
  }
}

std::string expand_protocol_command(std::string_view command, std::string_view file, std::string_view folder,
                                    int channel) {
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    const char ch = command[i];
    if (ch != '%') {
      out += ch;
      continue;
    }
    if (i + 1 >= command.size()) {
      out += '%';
      break;
    }
    const char code = command[++i];
    switch (upper_char(code)) {
      case '1': out += "0"; break;
      case '2': out += "115200"; break;
      case '3': out += shell_quote(file); break;
      case '8': out += format("%d", channel); break;
      case '9': out += shell_quote(folder); break;
      case 'C':
      case 'H': out += "%H"; break;
      default:
        out += '%';
        out += code;
    }
  }
  if (out.size() > kProtocolCommandMax) return {};
  return out;
}

int run_external_protocol(Context& c, const ProtocolDef& p, const std::string& file, const std::string& folder) {
  const std::string command = expand_protocol_command(p.Command, file, folder, c.channel);
  if (command.empty()) {
    log_line(c.channel, "The %s command is too long; not started", p.Name.c_str());
    return -1;
  }
  auto run = services().run_protocol_program;
  if (!run) {
    log_line(c.channel, "Cannot start %s: no door runner on this board", p.Name.c_str());
    return -1;
  }
  return run(c, command, p.Name, folder);
}

}  // namespace tarq
