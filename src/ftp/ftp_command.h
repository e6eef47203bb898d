#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// The FTP server's control channel as data: splitting the byte stream into
// command lines, a line into verb and argument, the verbs the server knows,
// and the arguments and reply texts that have a format. No I/O here.

// A command line holds at most this many characters; longer lines are
// refused whole (the rest up to the line feed is dropped with them).
inline constexpr size_t kFtpLineMax = 599;
// Verbs are cut to this many characters.
inline constexpr size_t kFtpVerbMax = 15;

// Splits the control stream into lines: LF ends a line, CR is dropped. A
// line longer than kFtpLineMax is reported once, as too long, when its LF
// arrives; what it held is never kept, so a peer that never sends LF costs
// no memory beyond the limit.
class FtpLineReader {
 public:
  struct Line {
    std::string text;
    bool too_long = false;
  };
  // Takes bytes; call next() until it returns nothing before feeding more.
  void feed(std::string_view bytes);
  std::optional<Line> next();

 private:
  std::string pending_;     // bytes after the last line returned
  size_t scanned_ = 0;      // bytes of pending_ known to hold no LF
  std::string partial_;     // the line being gathered
  bool overflow_ = false;   // the current line passed the limit
};

enum class FtpVerb {
  kUser, kPass, kQuit, kNoop, kOpts, kSyst, kFeat,
  kType, kMode, kStru, kAllo, kPwd, kCwd, kCdup, kPasv, kEpsv, kPort,
  kList, kNlst, kSize, kRetr, kStor, kDele, kMkd, kRmd, kRnfr, kRnto,
  kUnknown,
};

struct FtpCommand {
  std::string verb;      // upper case, at most kFtpVerbMax characters
  std::string argument;  // after the blanks that follow the verb, trailing white space removed
  FtpVerb known = FtpVerb::kUnknown;
};

// The verb is the text before the first blank; the argument the rest after
// the blanks, with trailing white space removed.
FtpCommand parse_ftp_command(std::string_view line);

// Whether a known verb may be used before login.
bool ftp_verb_before_login(FtpVerb verb);

// "h1,h2,h3,h4,p1,p2" of PORT: the dotted address and the port, when six
// numbers of 0-255 are given.
struct FtpHostPort {
  std::string address;
  int port = 0;
};
std::optional<FtpHostPort> parse_ftp_port(std::string_view argument);

// The file name an argument names: the text after its last '/' or '\'.
std::string_view ftp_file_name(std::string_view argument);

// Whether the argument names `name` (compared ignoring case).
bool ftp_names_file(std::string_view argument, std::string_view name);

// Whether the argument's extension (from the last '.') is ".REP", any case.
bool ftp_is_rep_name(std::string_view argument);

// The PASV reply for an IPv4 address and port; empty when the address is
// not dotted IPv4.
std::string ftp_pasv_reply(std::string_view address, int port);

// The EPSV reply for a port.
std::string ftp_epsv_reply(int port);

// One LIST line for a file of `size` bytes.
std::string ftp_list_line(std::string_view name, int64_t size);

}  // namespace tarq
