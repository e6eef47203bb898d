// The IRC client's side of a connection fed any lines a server could send: it never crashes, every line it
// sends reaches the socket as one line (no CR, LF or NUL inside, at most 597 bytes), nothing it shows holds a control
// byte other than its own heart codes and line ends, its nickname stays short, and it gives up after a few refused names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "irc/irc_line.h"
#include "irc/irc_link.h"
#include "irc/irc_names.h"

using namespace tarq;

namespace {

// What reaches the socket is one line: no CR, LF or NUL before its CR LF, at most 597 bytes before it.
void check_sent(const std::string& line) {
  const std::string wire = irc_wire_line(line);
  if (wire.size() > kIrcWireMax + 2 || wire.size() < 2) abort();
  const std::string_view body(wire.data(), wire.size() - 2);
  if (body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) abort();
  if (wire.compare(wire.size() - 2, 2, "\r\n") != 0) abort();
}

// Shown text: heart codes (Ctrl-C and a colour character) and LF are the only control bytes.
void check_shown(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 3) {
      if (++i >= text.size()) abort();
    } else if ((byte < 32 && byte != '\n') || byte == 127) {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  IrcLink link;
  link.nickname = "tarq";
  link.busy_bot = data[0] & 1;
  link.welcome_bot = data[0] & 2;
  link.auto_op_bot = data[0] & 4;
  link.auto_ops = {"op", "friend"};
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  int64_t now = 1000;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Splitting alone keeps its promises.
    if (std::optional<IrcLine> l = parse_irc_line(line)) {
      if (l->sender.size() > kIrcSenderMax) abort();
    }
    for (char ch : irc_screen_text(line))
      if (static_cast<unsigned char>(ch) < 32 || ch == 127) abort();
    const IrcReaction r = irc_handle_line(link, line, now++);
    for (const std::string& sent : r.send) check_sent(sent);
    check_shown(r.show);
    if (link.nickname.size() > kNicknameMax) abort();
    if (r.give_up) {
      if (link.registered || link.nick_attempts <= kNickAttemptsMax) abort();
      break;
    }
    if (link.channel.size() > kIrcChannelMax) abort();
  }
  return 0;
}
