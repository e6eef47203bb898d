// The FTP server's control channel fed any bytes in any pieces: it never crashes, a line it hands on holds no LF or
// CR and at most the line limit, a line too long comes with no text, the same bytes give the same lines however they
// are cut, and what the parser makes of a line keeps its limits (verb upper case and short, argument trimmed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/ftp_command.h"

using namespace tarq;

namespace {

struct Seen {
  std::string text;
  bool too_long;
  bool operator==(const Seen&) const = default;
};

void check_command(const std::string& line) {
  const FtpCommand cmd = parse_ftp_command(line);
  if (cmd.verb.size() > kFtpVerbMax) abort();
  for (char ch : cmd.verb) {
    if (ch >= 'a' && ch <= 'z') abort();
    if (ch == ' ' || ch == '\t') abort();
  }
  if (!cmd.argument.empty()) {
    const char last = cmd.argument.back();
    if (last == ' ' || last == '\t') abort();
    const char first = cmd.argument.front();
    if (first == ' ' || first == '\t') abort();
  }
  if (auto hp = parse_ftp_port(cmd.argument)) {
    if (hp->port < 0 || hp->port > 65535 || hp->address.size() > 15) abort();
    if (ftp_pasv_reply(hp->address, hp->port).empty()) abort();
  }
  if (ftp_names_file(cmd.argument, "TARQ.QWK") && ftp_file_name(cmd.argument).size() != 8) abort();
  (void)ftp_is_rep_name(cmd.argument);
}

std::vector<Seen> lines(std::string_view data, size_t piece) {
  FtpLineReader reader;
  std::vector<Seen> out;
  for (size_t at = 0; at < data.size(); at += piece) {
    reader.feed(data.substr(at, piece));
    while (auto line = reader.next()) {
      if (line->text.size() > kFtpLineMax) abort();
      if (line->text.find_first_of("\r\n") != std::string::npos) abort();
      if (line->too_long && !line->text.empty()) abort();
      out.push_back({line->text, line->too_long});
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<Seen> whole = lines(bytes, bytes.size() + 1);
  if (lines(bytes, piece) != whole) abort();
  for (const Seen& s : whole) check_command(s.text);
  return 0;
}
