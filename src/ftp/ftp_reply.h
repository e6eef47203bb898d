#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// Reading FTP replies from a server's control connection, and the data
// addresses of passive-mode replies. No I/O here: bytes go in, replies come
// out.

inline constexpr size_t kFtpReplyTextMax = 1023;  // a longer line keeps its start

struct FtpReply {
  int code = -1;     // the decimal value of the text's leading digits
  std::string text;  // the reply's last line (of a multi-line reply), CR dropped
};

// Assembles replies from the bytes of a control connection. A reply is a
// line that begins with three digits; "ddd-" opens a multi-line reply that
// the first line beginning "ddd " (the same digits) ends, and that line is
// the reply. Lines that do not begin with three digits are skipped, as are
// the inner lines of a multi-line reply. Lines end with LF; CR bytes are
// dropped; a line longer than kFtpReplyTextMax keeps its start.
class FtpReplyReader {
 public:
  // Takes one byte; a complete reply when this byte ended one.
  std::optional<FtpReply> feed(char byte);
  // Forgets a partly read reply.
  void reset();

 private:
  std::optional<FtpReply> end_line();

  std::string line_;
  std::string open_code_;  // the digits of an open multi-line reply
};

// The data port of an extended passive reply: the number after "(|||" up to
// the next "|", 1 to 65535. nullopt when the text has none.
std::optional<int> parse_epsv_port(std::string_view text);

// The address and port of a passive reply: six numbers "h1,h2,h3,h4,p1,p2"
// after the first "(", each 0 to 255.
struct FtpPassiveAddress {
  uint8_t host[4] = {};
  int port = 0;
  // The announced address is private or local: 0.x, 10.x, 127.x, 192.168.x,
  // 172.16.x to 172.31.x.
  bool private_host() const;
  std::string host_text() const;  // "h1.h2.h3.h4"
};
std::optional<FtpPassiveAddress> parse_pasv_reply(std::string_view text);

// The text of a PORT command's argument for an IPv4 address and a port:
// "h1,h2,h3,h4,p1,p2". nullopt when the address is no dotted IPv4 address.
std::optional<std::string> ftp_port_argument(std::string_view ipv4, int port);

}  // namespace tarq
