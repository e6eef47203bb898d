#include "ftp/ftp_reply.h"

#include <cstdio>

namespace tarq {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_code(std::string_view line) {
  return line.size() >= 3 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]);
}

// A decimal number at text[pos] of at most `most` value; advances pos.
std::optional<int> number_at(std::string_view text, size_t& pos, int most) {
  size_t start = pos;
  long value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    if (value > most) return std::nullopt;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return static_cast<int>(value);
}

void skip_spaces_at(std::string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

}  // namespace

std::optional<FtpReply> FtpReplyReader::feed(char byte) {
  if (byte == '\r') return std::nullopt;
  if (byte == '\n') return end_line();
  if (line_.size() < kFtpReplyTextMax) line_ += byte;
  return std::nullopt;
}

void FtpReplyReader::reset() {
  line_.clear();
  open_code_.clear();
}

std::optional<FtpReply> FtpReplyReader::end_line() {
  std::string line;
  line.swap(line_);
  if (!starts_with_code(line)) return std::nullopt;
  const char after = line.size() > 3 ? line[3] : ' ';
  if (!open_code_.empty()) {
    // Inside a multi-line reply only its closing line counts.
    if (line.compare(0, 3, open_code_) != 0 || after != ' ') return std::nullopt;
    open_code_.clear();
  } else if (after == '-') {
    open_code_ = line.substr(0, 3);
    return std::nullopt;
  }
  FtpReply reply;
  reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  reply.text = std::move(line);
  return reply;
}

std::optional<int> parse_epsv_port(std::string_view text) {
  const size_t at = text.find("(|||");
  if (at == std::string_view::npos) return std::nullopt;
  size_t pos = at + 4;
  std::optional<int> port = number_at(text, pos, 65535);
  if (!port || *port == 0 || pos >= text.size() || text[pos] != '|') return std::nullopt;
  return port;
}

bool FtpPassiveAddress::private_host() const {
  const int a = host[0], b = host[1];
  return a == 0 || a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

std::string FtpPassiveAddress::host_text() const {
  char buf[20];
  snprintf(buf, sizeof buf, "%d.%d.%d.%d", host[0], host[1], host[2], host[3]);
  return buf;
}

std::optional<FtpPassiveAddress> parse_pasv_reply(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  size_t pos = open + 1;
  int values[6];
  for (int i = 0; i < 6; ++i) {
    skip_spaces_at(text, pos);
    std::optional<int> v = number_at(text, pos, 255);
    if (!v) return std::nullopt;
    values[i] = *v;
    skip_spaces_at(text, pos);
    if (i < 5) {
      if (pos >= text.size() || text[pos] != ',') return std::nullopt;
      ++pos;
    }
  }
  FtpPassiveAddress a;
  for (int i = 0; i < 4; ++i) a.host[i] = static_cast<uint8_t>(values[i]);
  a.port = values[4] * 256 + values[5];
  if (a.port == 0) return std::nullopt;
  return a;
}

std::optional<std::string> ftp_port_argument(std::string_view ipv4, int port) {
  if (port <= 0 || port > 65535) return std::nullopt;
  size_t pos = 0;
  int parts[4];
  for (int i = 0; i < 4; ++i) {
    std::optional<int> v = number_at(ipv4, pos, 255);
    if (!v) return std::nullopt;
    parts[i] = *v;
    if (i < 3) {
      if (pos >= ipv4.size() || ipv4[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != ipv4.size()) return std::nullopt;
  char buf[40];
  snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d", parts[0], parts[1], parts[2], parts[3], port / 256, port % 256);
  return std::string(buf);
}

}  // namespace tarq
