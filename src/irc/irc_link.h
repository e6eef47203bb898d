#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The client side of one IRC connection as a state machine without I/O:
// server lines go in, lines to send and text to show come out. The dialogue
// (irc_client.h) owns the socket and the caller's screen.

// One entry of IRC-S.CFG.
struct IrcServerEntry {
  std::string host;
  int port = 6667;
  int flags = 0;
};

// Bits of an entry's flags.
enum IrcServerFlag : int {
  kIrcNoWordFilter = 1,
  kIrcBusyBotAllowed = 2,
  kIrcWelcomeBotAllowed = 4,
  kIrcAutoOpBotAllowed = 8,
};

inline constexpr size_t kIrcHostMax = 79;
inline constexpr size_t kIrcServersMax = 100;
inline constexpr size_t kIrcWireMax = 597;      // a sent line before CR LF
inline constexpr size_t kIrcReceiveBuffer = 4096;
inline constexpr size_t kIrcChannelMax = 63;
inline constexpr size_t kIrcBotMessageMax = 127;
inline constexpr size_t kIrcWelcomeMax = 199;
inline constexpr size_t kIrcAutoOpsMax = 10;

// The robots answer one target at most once per this many seconds each, so
// that a flood of joins or messages (or another robot) cannot make this
// client flood the server and be thrown off it.
inline constexpr int64_t kBusyReplyEvery = 60;
inline constexpr int64_t kWelcomeEvery = 60;
inline constexpr int64_t kAutoOpEvery = 10;
inline constexpr int64_t kVersionReplyEvery = 10;

// The robots' answers per target: when each target was last answered.
class RobotPace {
 public:
  // True (and the time noted) when `target` may be answered at `now`.
  bool allow(std::string_view target, int64_t now, int64_t every);

 private:
  std::map<std::string, int64_t> last_;
};

struct IrcLink {
  std::string host;
  std::string nickname;
  std::string channel;         // current channel; empty when none
  std::string private_target;  // empty: private mode off
  int flags = 0;
  bool busy_bot = false;
  bool welcome_bot = false;
  bool auto_op_bot = false;
  std::string busy_message = "I'm away from my keyboard right now, back soon.";
  std::string welcome_message = "Welcome to %c, %s!";
  std::vector<std::string> auto_ops;
  bool registered = false;  // the server's welcome (001) came
  int nick_attempts = 0;    // names tried on our own while registering
  RobotPace busy_pace, welcome_pace, op_pace, version_pace;
};

struct IrcReaction {
  std::vector<std::string> send;  // lines for the server, without CR LF
  std::string show;               // for the caller: heart codes; server data made safe
  bool give_up = false;           // no usable nickname: the link is to be closed
};

// Handles one server line (CR and LF removed) at time `now` (seconds).
IrcReaction irc_handle_line(IrcLink& link, std::string_view line, int64_t now);

// A line as written to the socket: CR, LF and NUL inside dropped (a typed or
// relayed text can never start a second command), cut to 597 bytes, CR LF
// appended.
std::string irc_wire_line(std::string_view text);

// The welcome message with "%s" the joining nickname and "%c" the channel;
// "%" before any other character is copied. At most 199 characters:
// expansion stops at 190, a replacement is cut to fit.
std::string expand_welcome(std::string_view message, std::string_view nick, std::string_view channel);

// IRC-S.CFG: host, port (6667) and flags (0) per line, blanks between;
// lines starting with ";" and empty ones skipped; an unusable port skips the
// line; at most 100 entries.
std::vector<IrcServerEntry> parse_server_list(std::string_view text);

// PROFANE.TXT: one word or phrase a line, blanks at both ends dropped.
std::vector<std::string> parse_word_list(std::string_view text);
// The first listed word that `line` holds, any case.
std::optional<std::string> profane_word(std::string_view line, const std::vector<std::string>& words);

}  // namespace tarq
