#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// One line from an IRC server, split the simple client way: an optional
// ":prefix", the command word, the parameters and the trailing text. Pure: no
// I/O, no caller.
struct IrcLine {
  std::string sender;    // the prefix without ":" cut at "!" (63 characters at most)
  std::string command;   // compared exactly, case counts
  std::string params;    // the words after the command, cut before " :"
  std::string trailing;  // after the first " :", or the parameters less a leading ":"
};

inline constexpr size_t kIrcSenderMax = 63;

// Splits one line (CR and LF already removed). nullopt for a prefixed line
// without a blank, which carries no command.
std::optional<IrcLine> parse_irc_line(std::string_view line);

// The first word of `text` and the rest after its blanks.
std::string_view first_word(std::string_view text);
std::string_view after_first_word(std::string_view text);

// Text from an IRC server made fit for a caller's screen, as CP437 session
// text: UTF-8 characters become their CP437 bytes ('?' where CP437 has none,
// and for bytes that are no UTF-8); IRC formatting (colour Ctrl-C with its
// digits, hex colour Ctrl-D with its digits, bold, italics, underline,
// reverse, strike, monospace, reset) is dropped; every other control byte
// (ESC, CR, LF, BEL, ...) and DEL is dropped. So nothing a server or another
// IRC user sends can move the caller's cursor, paint the screen or read as a
// heart code. At most `maximum` bytes are kept.
std::string irc_screen_text(std::string_view text, size_t maximum = 512);

// Session text (CP437, what a caller types) as IRC text (UTF-8): bytes from
// 128 up become their characters; ASCII, CTCP's byte 1 included, stays.
std::string irc_text_from_cp437(std::string_view text);

// A CTCP request or reply: the text between byte 1 and the next byte 1 (or
// the end). nullopt when the text does not begin with byte 1.
std::optional<std::string_view> ctcp_body(std::string_view trailing);

}  // namespace tarq
