#include "irc/irc_client.h"

#include <algorithm>
#include <optional>
#include <string>

#include "community/who_and_info.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/socket.h"
#include "core/platform/thread.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "irc/irc_line.h"
#include "irc/irc_link.h"
#include "irc/irc_names.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/text_codes.h"

namespace tarq {

namespace {

constexpr size_t kTypedMax = 250;
constexpr int kKeyWaitMs = 100;
constexpr int kIrcQuitWaitMs = 300;
constexpr int kSendStallMs = 5000;

// One running client: the link's state, its socket and what the caller typed.
struct IrcSession {
  IrcLink link;
  Socket socket;
  std::string held;   // an incomplete line from the last read
  std::string typed;  // the caller's line so far
  std::vector<std::string> words;  // PROFANE.TXT
  bool closed = false;
};

std::vector<IrcServerEntry> read_server_list() {
  std::optional<std::string> path = find_file("IRC-S.CFG", {cfg().Main});
  if (!path) return {};
  std::optional<std::string> text = read_whole_file(*path);
  return text ? parse_server_list(*text) : std::vector<IrcServerEntry>{};
}

std::vector<std::string> read_word_list() {
  std::optional<std::string> path = find_file("PROFANE.TXT", {cfg().Main, cfg().Text});
  if (!path) return {};
  std::optional<std::string> text = read_whole_file(*path);
  return text ? parse_word_list(*text) : std::vector<std::string>{};
}

// Typed text is CP437; IRC speaks UTF-8.
void send_line(IrcSession& s, std::string_view text) {
  if (!s.socket.valid()) return;
  const std::string wire = irc_wire_line(irc_text_from_cp437(text));
  if (socket_send_all(s.socket.get(), wire.data(), wire.size(), kSendStallMs) < 0) s.closed = true;
}

// Lines that are already UTF-8 (relayed from the server's own words).
void send_raw(IrcSession& s, std::string_view text) {
  if (!s.socket.valid()) return;
  const std::string wire = irc_wire_line(text);
  if (socket_send_all(s.socket.get(), wire.data(), wire.size(), kSendStallMs) < 0) s.closed = true;
}

void clear_typed_line(Context& c) { put_text(c, c.terminal.ansi ? "\r\033[K" : "\r\n"); }

void show_closed(Context& c, const IrcSession& s) {
  show_string(c, 439, "\0036IRC Session With %s Closed.\0030", {s.link.host});
}

// Reads what the server sent and handles every whole line. False when the
// link is gone.
bool read_server(Context& c, IrcSession& s) {
  char buffer[kIrcReceiveBuffer];
  const size_t room = kIrcReceiveBuffer - 1 - s.held.size();
  const long got = room > 0 ? socket_receive(s.socket.get(), buffer, room) : 0;
  // A line that fills the whole buffer without an end is treated as a close.
  if (got <= 0) return false;
  s.held.append(buffer, static_cast<size_t>(got));
  size_t start = 0;
  bool redraw = false;
  for (size_t end; (end = s.held.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(s.held.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    IrcReaction r = irc_handle_line(s.link, line, now_seconds());
    for (const std::string& out : r.send) send_raw(s, out);
    if (!r.show.empty()) {
      if (!s.typed.empty() && !redraw) clear_typed_line(c);
      redraw = !s.typed.empty();
      c.output.line_count = 0;  // server traffic never stops at a page pause
      put_text(c, r.show);
    }
    if (r.give_up) return false;
  }
  s.held.erase(0, start);
  if (redraw) put_bytes(c, s.typed);
  return !s.closed;
}

// Queued messages for the caller; room traffic does not reach IRC.
void show_queued(Context& c, IrcSession& s) {
  Message m;
  bool shown = false;
  while (take_message(c, m)) {
    if (m.kind == kMessageTeleconf) continue;
    if (!shown && !s.typed.empty()) clear_typed_line(c);
    shown = true;
    c.output.line_count = 0;
    put_text(c, m.text);
    put_text(c, "\n");
  }
  if (shown && !s.typed.empty()) put_bytes(c, s.typed);
}

std::string ask(Context& c, int number, std::string_view builtin, int maximum) {
  show_string(c, number, builtin);
  std::string answer;
  input_line_empty(c, answer, maximum, 0);
  return answer;
}

// -- The caller's commands --------------------------------------------------

enum class After { kGoOn, kClose, kQuit };

using IrcCommand = After (*)(Context& c, IrcSession& s, std::string_view argument);

After toggle_bot(Context& c, IrcSession& s, int flag, bool& on) {
  if (!(s.link.flags & flag)) {
    show_string(c, 440, "IRC Bot Disabled On %s.", {s.link.host});
    return After::kGoOn;
  }
  on = !on;
  if (on) show_string(c, 442, "IRC Bot Now Active.");
  else show_string(c, 441, "IRC Bot Now Inactive.");
  return After::kGoOn;
}

After cmd_busy(Context& c, IrcSession& s, std::string_view) {
  return toggle_bot(c, s, kIrcBusyBotAllowed, s.link.busy_bot);
}
After cmd_welcome(Context& c, IrcSession& s, std::string_view) {
  return toggle_bot(c, s, kIrcWelcomeBotAllowed, s.link.welcome_bot);
}
After cmd_auto_op(Context& c, IrcSession& s, std::string_view) {
  return toggle_bot(c, s, kIrcAutoOpBotAllowed, s.link.auto_op_bot);
}

After cmd_help(Context& c, IrcSession& s, std::string_view) {
  if (show_menu_file(c, "IRC") == 0)
    put_text(c, "/J join  /E exit channel  /L list  /N names  /T topic  /Z private  /A action  /Q quit\n"
                "/X kick  /M mode  /U who  /W who's online  /Y robots' texts  /1 /2 /3 robots\n");
  const std::string channel = s.link.channel.empty() ? "(none)" : irc_screen_text(s.link.channel);
  const std::string target = s.link.private_target.empty() ? "Off" : s.link.private_target;
  show_string(c, 432, "\0035Connected To IRC Server %s\0030", {s.link.host});
  show_string(c, 433, "\0032IRC Channel: %s\0030", {channel});
  show_string(c, 434, "\0032Private Mode: %s\0030", {target});
  if (!s.link.busy_bot && !s.link.welcome_bot && !s.link.auto_op_bot) show_string(c, 435, "\0030No Bots Active.");
  if (s.link.busy_bot) show_string(c, 436, "\0035<Busy-Bot> Active.\0030");
  if (s.link.welcome_bot) show_string(c, 437, "\0035<Welcome-Bot> Active.\0030");
  if (s.link.auto_op_bot) show_string(c, 438, "\0035<Auto-Op-Bot> Active.\0030");
  return After::kGoOn;
}

After cmd_action(Context& c, IrcSession& s, std::string_view argument) {
  if (argument.empty() || s.link.channel.empty()) {
    put_text(c, "Usage: /A <action text>\n");
    return After::kGoOn;
  }
  const std::string& to = s.link.private_target.empty() ? s.link.channel : s.link.private_target;
  send_line(s, format("PRIVMSG %s :\001ACTION %.*s\001", to.c_str(), static_cast<int>(argument.size()),
                      argument.data()));
  put_textf(c, "\003B* %s %.*s\0030\n", irc_screen_text(s.link.nickname).c_str(), static_cast<int>(argument.size()),
            argument.data());
  return After::kGoOn;
}

After cmd_exit_channel(Context&, IrcSession& s, std::string_view) {
  if (!s.link.channel.empty()) {
    send_raw(s, "PART " + s.link.channel);
    s.link.channel.clear();
  }
  return After::kGoOn;
}

After leave(Context& c, IrcSession& s, bool quit) {
  send_line(s, "QUIT :Leaving");
  sleep_ms(kIrcQuitWaitMs);
  s.socket.reset();
  show_closed(c, s);
  return quit ? After::kQuit : After::kClose;
}
After cmd_irc_leave(Context& c, IrcSession& s, std::string_view) { return leave(c, s, false); }
After cmd_quit(Context& c, IrcSession& s, std::string_view) { return leave(c, s, true); }

After cmd_join(Context& c, IrcSession& s, std::string_view argument) {
  std::string name(argument);
  if (name.empty()) name = ask(c, 465, "%pChannel To Create or Join: <", 40);
  name = std::string(trim(name));
  if (name.empty()) return After::kGoOn;
  if (!s.link.channel.empty()) send_raw(s, "PART " + s.link.channel);
  send_line(s, "JOIN " + std::string(name[0] == '#' ? "" : "#") + name);
  return After::kGoOn;
}

After cmd_list(Context&, IrcSession& s, std::string_view) {
  send_raw(s, "LIST");
  return After::kGoOn;
}

After cmd_mode(Context& c, IrcSession& s, std::string_view argument) {
  if (argument.empty()) put_text(c, "Usage: /M <target> <modes>\n");
  else send_line(s, "MODE " + std::string(argument));
  return After::kGoOn;
}

After cmd_names(Context&, IrcSession& s, std::string_view) {
  send_raw(s, "NAMES " + s.link.channel);
  return After::kGoOn;
}

After cmd_topic(Context& c, IrcSession& s, std::string_view) {
  const std::string topic = ask(c, 463, "%pChannel Topic: <", 60);
  if (!topic.empty() && !s.link.channel.empty()) send_line(s, "TOPIC " + s.link.channel + " :" + topic);
  return After::kGoOn;
}

After cmd_who(Context&, IrcSession& s, std::string_view) {
  send_raw(s, "WHO " + s.link.channel);
  return After::kGoOn;
}

After cmd_who_online(Context& c, IrcSession&, std::string_view) {
  who_online(c);
  return After::kGoOn;
}

After cmd_kick(Context& c, IrcSession& s, std::string_view) {
  const std::string nick = ask(c, 460, "%pEnter Nick: <", 30);
  if (!nick.empty() && !s.link.channel.empty()) send_line(s, "KICK " + s.link.channel + " " + nick);
  return After::kGoOn;
}

// The robots' texts and the auto-op list.
After cmd_robots(Context& c, IrcSession& s, std::string_view) {
  auto edit = [&](int number, std::string_view builtin, std::string& message) {
    show_string(c, number, builtin, {message});
    const std::string answer = ask(c, 455, "%pPress <ENTER> To Accept, Or Enter New Data: <", 60);
    if (!answer.empty()) message = answer.substr(0, kIrcBotMessageMax);
  };
  edit(456, "%pProposed Busy-Bot Message: %s", s.link.busy_message);
  edit(457, "%pProposed Welcome-Bot Message: %s", s.link.welcome_message);
  std::vector<std::string>& ops = s.link.auto_ops;
  for (;;) {
    if (ops.empty()) show_string(c, 458, "\0036<No Auto-Ops Defined>\0030");
    for (size_t i = 0; i < ops.size(); ++i) put_textf(c, "  %zu. %s\n", i + 1, ops[i].c_str());
    show_string(c, 459, "%p(1-%s) To Delete A)dd <ENTER> To Continue: <", {std::to_string(ops.size())});
    std::string answer;
    get_number_or_key(c, "A\r", static_cast<int>(std::max<size_t>(ops.size(), 9)), answer, 8);
    if (answer == "A" || answer == "a") {
      if (ops.size() >= kIrcAutoOpsMax) break;
      const std::string nick = ask(c, 460, "%pEnter Nick: <", 30);
      if (!nick.empty()) ops.push_back(std::string(trim(nick)));
      continue;
    }
    if (answer.empty() || answer[0] < '0' || answer[0] > '9') break;
    const int n = parse_int(answer);
    if (n >= 1 && static_cast<size_t>(n) <= ops.size()) ops.erase(ops.begin() + (n - 1));
  }
  return After::kGoOn;
}

After cmd_private(Context& c, IrcSession& s, std::string_view) {
  if (!s.link.private_target.empty()) {
    s.link.private_target.clear();
    show_string(c, 443, "\0036Normal IRC Mode.\0030");
    return After::kGoOn;
  }
  s.link.private_target = std::string(trim(ask(c, 445, "%pEnter Nick/Username: <", 30)));
  return After::kGoOn;
}

struct IrcCommandRow {
  char letter;
  IrcCommand run;
};

constexpr IrcCommandRow kIrcCommands[] = {
    {'1', cmd_busy},          {'2', cmd_welcome},       {'3', cmd_auto_op},   {'?', cmd_help},
    {'A', cmd_action},        {'E', cmd_exit_channel},  {'I', cmd_irc_leave}, {'J', cmd_join},
    {'L', cmd_list},          {'M', cmd_mode},          {'N', cmd_names},     {'Q', cmd_quit},
    {'T', cmd_topic},         {'U', cmd_who},           {'W', cmd_who_online}, {'X', cmd_kick},
    {'Y', cmd_robots},        {'Z', cmd_private},
};

After typed_command(Context& c, IrcSession& s, std::string_view line) {
  if (line.size() < 2) return After::kGoOn;
  const char letter = upper_char(line[1]);
  const std::string_view argument = skip_blanks(line.substr(2));
  for (const IrcCommandRow& row : kIrcCommands)
    if (row.letter == letter) return row.run(c, s, argument);
  // Anything else goes to the server as typed, without its "/".
  send_line(s, line.substr(1));
  return After::kGoOn;
}

After typed_line(Context& c, IrcSession& s, std::string_view line) {
  put_text(c, "\n");
  if (line.empty()) return After::kGoOn;
  if (line[0] == '/') return typed_command(c, s, line);
  if (!(s.link.flags & kIrcNoWordFilter)) {
    if (std::optional<std::string> word = profane_word(line, s.words)) {
      show_string(c, 466, "\0036Profane:\0030 %s", {cut(*word, 31)});
      return After::kGoOn;
    }
  }
  const std::string& to = s.link.private_target.empty() ? s.link.channel : s.link.private_target;
  if (to.empty()) {
    put_text(c, "\0036Join a channel first (/J #name).\0030\n");
    return After::kGoOn;
  }
  send_line(s, "PRIVMSG " + to + " :" + std::string(line));
  put_textf(c, "\0031<%s>\0030 ", irc_screen_text(s.link.nickname).c_str());
  put_bytes(c, line);
  put_text(c, "\n");
  return After::kGoOn;
}

// One key of the typed line; what the line's end asked for.
After typed_key(Context& c, IrcSession& s, int key) {
  if (key == '\r') {
    const std::string line = s.typed;
    s.typed.clear();
    return typed_line(c, s, line);
  }
  if (key == kBackspace || key == kDel) {
    if (!s.typed.empty()) {
      s.typed.pop_back();
      put_bytes(c, "\b \b");
    }
  } else if (key >= 32 && key <= 255 && s.typed.size() < kTypedMax) {
    s.typed += static_cast<char>(key);
    put_bytes(c, std::string(1, static_cast<char>(key)));
  }
  return After::kGoOn;
}

After relay(Context& c, IrcSession& s) {
  for (;;) {
    if (socket_wait_readable(s.socket.get(), 0) != 0) {
      if (!read_server(c, s)) {
        s.socket.reset();
        show_closed(c, s);
        return After::kClose;
      }
      continue;
    }
    show_queued(c, s);
    flush_output(c);
    const int key = get_key(c, kKeyWaitMs);
    if (key < 0) continue;
    const After after = typed_key(c, s, key);
    if (after != After::kGoOn) return after;
    if (s.closed) {
      s.socket.reset();
      show_closed(c, s);
      return After::kClose;
    }
  }
}

// The server to use: one of the list, or none.
std::optional<IrcServerEntry> choose_server(Context& c) {
  const std::vector<IrcServerEntry> servers = read_server_list();
  if (servers.empty()) {
    show_string(c, 453, "\0036No IRC Servers Configured.\0030");
    return std::nullopt;
  }
  put_text(c, heart_code(c.user.colors[kColorBase]));
  for (size_t i = 0; i < servers.size(); ++i)
    put_textf(c, "  %2zu. %s:%d\n", i + 1, servers[i].host.c_str(), servers[i].port);
  show_string(c, 449, "%pSelect IRC Server (1-%s) Q)uit: <", {std::to_string(servers.size())});
  std::string answer;
  get_number_or_key(c, "Q\r", static_cast<int>(servers.size()), answer, 8);
  const int n = answer.empty() || answer[0] < '0' || answer[0] > '9' ? 0 : parse_int(answer);
  if (n < 1 || static_cast<size_t>(n) > servers.size()) return std::nullopt;
  return servers[static_cast<size_t>(n - 1)];
}

}  // namespace

IrcEnd irc_client(Context& c) {
  set_activity(c, "IRC");
  std::optional<IrcServerEntry> server = choose_server(c);
  if (!server) return IrcEnd::kNotConnected;

  std::string nick = propose_nickname(c.user.handle);
  show_string(c, 454, "%pProposed IRC Nickname: %s", {nick});
  show_string(c, 455, "%pPress <ENTER> To Accept, Or Enter New Data: <");
  std::string answer;
  input_line_empty(c, answer, 30, 0);
  if (!trim(answer).empty()) nick = std::string(trim(answer));

  show_string(c, 450, "\0035Connecting To %s\0030", {server->host});
  flush_output(c);
  IrcSession s;
  s.socket = socket_connect(server->host, server->port, kIrcConnectMs);
  if (!s.socket.valid()) {
    show_string(c, 451, "\0036Unable To Establish Connection.\0030");
    return IrcEnd::kNotConnected;
  }
  s.link.host = server->host;
  s.link.flags = server->flags;
  s.link.nickname = nick;
  s.words = read_word_list();
  try {
    send_line(s, "NICK " + nick);
    send_line(s, "USER " + nick + " 0 * :" + cfg().BBSName + " user");
    put_text(c, "\0031Connected.  Type \0032/J #channel\0031 to join, \0032/?\0031 for help, \0032/Q\0031 to quit.\0030\n");
    const After after = relay(c, s);
    return after == After::kQuit ? IrcEnd::kQuit : IrcEnd::kClosed;
  } catch (const HangUp&) {
    // The caller is gone: the link goes with the session, at once.
    if (s.socket.valid()) {
      const std::string wire = irc_wire_line("QUIT :Connection lost");
      socket_send_all(s.socket.get(), wire.data(), wire.size(), 1000);
    }
    throw;
  }
}

}  // namespace tarq
