#include "ftp/ftp_command.h"

#include <array>
#include <cinttypes>

#include "core/util/strings.h"

namespace tarq {

namespace {

struct VerbRow {
  const char* name;
  FtpVerb verb;
  bool before_login;
};

// Every verb the server answers; the rest get "502 ... not implemented"
// (after login) or "530 Please log in" (before).
constexpr std::array<VerbRow, 31> kVerbs{{
    {"USER", FtpVerb::kUser, true},  {"PASS", FtpVerb::kPass, true},  {"QUIT", FtpVerb::kQuit, true},
    {"NOOP", FtpVerb::kNoop, true},  {"OPTS", FtpVerb::kOpts, true},  {"SYST", FtpVerb::kSyst, true},
    {"FEAT", FtpVerb::kFeat, true},  {"TYPE", FtpVerb::kType, false}, {"MODE", FtpVerb::kMode, false},
    {"STRU", FtpVerb::kStru, false}, {"ALLO", FtpVerb::kAllo, false}, {"PWD", FtpVerb::kPwd, false},
    {"XPWD", FtpVerb::kPwd, false},  {"CWD", FtpVerb::kCwd, false},   {"XCWD", FtpVerb::kCwd, false},
    {"CDUP", FtpVerb::kCdup, false}, {"PASV", FtpVerb::kPasv, false}, {"EPSV", FtpVerb::kEpsv, false},
    {"PORT", FtpVerb::kPort, false}, {"LIST", FtpVerb::kList, false}, {"NLST", FtpVerb::kNlst, false},
    {"SIZE", FtpVerb::kSize, false}, {"RETR", FtpVerb::kRetr, false}, {"STOR", FtpVerb::kStor, false},
    {"DELE", FtpVerb::kDele, false}, {"MKD", FtpVerb::kMkd, false},   {"XMKD", FtpVerb::kMkd, false},
    {"RMD", FtpVerb::kRmd, false},   {"XRMD", FtpVerb::kRmd, false},  {"RNFR", FtpVerb::kRnfr, false},
    {"RNTO", FtpVerb::kRnto, false},
}};



// A number of 0-255 written with digits only.
std::optional<int> byte_value(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

}  // namespace

void FtpLineReader::feed(std::string_view bytes) { pending_.append(bytes); }

std::optional<FtpLineReader::Line> FtpLineReader::next() {
  for (;;) {
    const size_t lf = pending_.find('\n', scanned_);
    const size_t end = lf == std::string::npos ? pending_.size() : lf;
    for (size_t i = scanned_; i < end; ++i) {
      const char ch = pending_[i];
      if (ch == '\r') continue;
      if (partial_.size() >= kFtpLineMax) {
        overflow_ = true;
        partial_.clear();
      }
      if (!overflow_) partial_.push_back(ch);
    }
    if (lf == std::string::npos) {
      pending_.clear();
      scanned_ = 0;
      return std::nullopt;
    }
    pending_.erase(0, lf + 1);
    scanned_ = 0;
    Line line{std::move(partial_), overflow_};
    if (line.too_long) line.text.clear();
    partial_.clear();
    overflow_ = false;
    return line;
  }
}

FtpCommand parse_ftp_command(std::string_view line) {
  FtpCommand cmd;
  size_t i = 0;
  while (i < line.size() && !is_blank(line[i])) ++i;
  cmd.verb = to_upper(line.substr(0, std::min(i, kFtpVerbMax)));
  while (i < line.size() && is_blank(line[i])) ++i;
  std::string_view rest = line.substr(i);
  while (!rest.empty() && (is_blank(rest.back()) || rest.back() == '\r' || rest.back() == '\n')) {
    rest.remove_suffix(1);
  }
  cmd.argument = std::string(rest);
  for (const VerbRow& row : kVerbs) {
    if (cmd.verb == row.name) {
      cmd.known = row.verb;
      break;
    }
  }
  return cmd;
}

bool ftp_verb_before_login(FtpVerb verb) {
  for (const VerbRow& row : kVerbs) {
    if (row.verb == verb) return row.before_login;
  }
  return false;
}

std::optional<FtpHostPort> parse_ftp_port(std::string_view argument) {
  std::array<int, 6> n{};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t comma = argument.find(',', at);
    const bool last = i == 5;
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const auto value = byte_value(trim(argument.substr(at, last ? std::string_view::npos : comma - at)));
    if (!value) return std::nullopt;
    n[i] = *value;
    at = comma + 1;
  }
  FtpHostPort hp;
  hp.address = format("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
  hp.port = n[4] * 256 + n[5];
  return hp;
}

std::string_view ftp_file_name(std::string_view argument) {
  const size_t slash = argument.find_last_of("/\\");
  return slash == std::string_view::npos ? argument : argument.substr(slash + 1);
}

bool ftp_names_file(std::string_view argument, std::string_view name) {
  return equals_nocase(ftp_file_name(argument), name);
}

bool ftp_is_rep_name(std::string_view argument) {
  const size_t dot = argument.rfind('.');
  return dot != std::string_view::npos && equals_nocase(argument.substr(dot), ".REP");
}

std::string ftp_pasv_reply(std::string_view address, int port) {
  std::string commas;
  int dots = 0;
  for (char ch : address) {
    if (ch == '.') {
      ++dots;
      commas.push_back(',');
    } else if (ch >= '0' && ch <= '9') {
      commas.push_back(ch);
    } else {
      return {};
    }
  }
  if (dots != 3) return {};
  return format("227 Entering Passive Mode (%s,%d,%d)", commas.c_str(), (port >> 8) & 255, port & 255);
}

std::string ftp_epsv_reply(int port) { return format("229 Entering Extended Passive Mode (|||%d|)", port); }

std::string ftp_list_line(std::string_view name, int64_t size) {
  return format("-rw-r--r--   1 bbs      bbs      %8" PRId64 " Jan  1 00:00 %.*s", size, static_cast<int>(name.size()),
                name.data());
}

}  // namespace tarq
