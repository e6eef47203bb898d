#include "qwk/qwk_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/util/dates.h"
#include "core/util/strings.h"
#include "qwk/qwk_format.h"

namespace tarq {

namespace {

constexpr size_t kFieldMax = 80;
constexpr size_t kAddressMax = 40;
constexpr size_t kValueMax = 99;

// Digits at the start of a blank-padded field; 0 when none.
uint32_t field_number(std::string_view field) {
  std::string_view t = trim(field);
  uint64_t n = 0;
  size_t i = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(t[i] - '0');
    if (n > 0xffffffffu) return 0;
  }
  return i == 0 ? 0 : static_cast<uint32_t>(n);
}

// Reads "%d<sep>%d<sep>%d" from a field; false unless three numbers.
bool three_numbers(std::string_view s, char sep, int out[3], int count) {
  size_t i = 0;
  for (int k = 0; k < count; ++k) {
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    size_t start = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) v = v * 10 + (s[i++] - '0');
    if (i == start) return false;
    out[k] = static_cast<int>(neg ? -v : v);
    if (k + 1 < count) {
      if (i >= s.size() || s[i] != sep) return false;
      ++i;
    }
  }
  return true;
}

int64_t header_time(std::string_view date, std::string_view time, int64_t now) {
  int d[3] = {0, 0, 0};
  int t[3] = {0, 0, 0};
  if (!three_numbers(date, '-', d, 3) || !three_numbers(time, ':', t, 2)) return now;
  int year = d[2];
  if (year >= 0 && year < 70) year += 2000;
  else if (year >= 70 && year < 100) year += 1900;
  int64_t when = unix_from_local(year, d[0], d[1], t[0], t[1], 0);
  return when > 0 ? when : now;
}

// Ctrl-A code -> heart code, as normal / bright; 0 for none.
char colour_to_heart(char code, bool bright) {
  switch (code | 0x20) {
    case 'b': return '7';
    case 'c': return bright ? '1' : '9';
    case 'g': return bright ? '5' : 'A';
    case 'k': return '0';
    case 'm': return bright ? 'B' : '3';
    case 'n': return '0';
    case 'r': return '6';
    case 'w': return bright ? 'U' : '0';
    case 'y': return bright ? '2' : '8';
    default: return 0;
  }
}

struct Kludges {
  std::string msgid, reply, via;
};

// Translates a message's text bytes (see read_qwk_messages).
std::string translate_text(std::string_view in, bool colours, Kludges& k) {
  std::string out;
  out.reserve(in.size() + in.size() / 32 + 2);
  bool line_start = true;
  bool bright = false;
  size_t i = 0;
  auto line_end_at = [&](size_t from) {
    size_t j = from;
    while (j < in.size() && in[j] != '\n' && static_cast<unsigned char>(in[j]) != kQwkLineEnd) ++j;
    return j;
  };
  while (i < in.size()) {
    if (line_start) {
      static constexpr std::string_view kPrefixes[] = {"@MSGID:", "@REPLY:", "@VIA:", "@TZ:"};
      bool consumed = false;
      for (size_t p = 0; p < 4; ++p) {
        if (in.substr(i).starts_with(kPrefixes[p])) {
          size_t end = line_end_at(i);
          std::string_view value = in.substr(i + kPrefixes[p].size(), end - i - kPrefixes[p].size());
          if (p == 0 && k.msgid.empty()) k.msgid = qwk_clean_value(value, kQwkIdMax);
          if (p == 1 && k.reply.empty()) k.reply = qwk_clean_value(value, kQwkIdMax);
          if (p == 2 && k.via.empty()) k.via = qwk_clean_value(value, kAddressMax);
          i = end < in.size() ? end + 1 : end;  // the line end goes with it
          consumed = true;
          break;
        }
      }
      if (consumed) continue;
      line_start = false;
    }
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\n' || c == kQwkLineEnd) {
      out += "\r\n";
      line_start = true;
      ++i;
    } else if (c == '\r' || c == 3) {
      ++i;
    } else if (c == 1 && i + 1 < in.size()) {
      const char code = in[i + 1];
      i += 2;
      if (!colours) continue;
      if ((code | 0x20) == 'h') {
        bright = true;
        continue;
      }
      char heart = colour_to_heart(code, bright);
      if ((code | 0x20) == 'n') bright = false;
      if (heart) {
        out += '\x03';
        out += heart;
      }
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  out += "\r\n";
  return out;
}

// Long-header lines at the start of the text replace the fields they name.
void take_long_headers(QwkMessage& m) {
  for (int round = 0; round < 3; ++round) {
    std::string_view text = m.text;
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return;
    std::string_view line = text.substr(0, end);
    std::string* field = nullptr;
    size_t skip = 0;
    if (line.starts_with("To: ")) field = &m.to, skip = 4;
    else if (line.starts_with("From: ")) field = &m.from, skip = 6;
    else if (line.starts_with("Subject: ")) field = &m.subject, skip = 9;
    if (!field) return;
    *field = qwk_clean_value(line.substr(skip), kFieldMax);
    m.text.erase(0, end + 2);
  }
}

}  // namespace

QwkHeaderSections parse_qwk_headers(std::string_view text) {
  QwkHeaderSections sections;
  std::vector<std::string>* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim_right(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (line[0] == '[') {
      uint64_t key = 0;
      size_t i = 1;
      for (; i < line.size() && i < 17 && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        char c = line[i];
        key = key * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      current = i > 1 ? &sections[key] : nullptr;
      continue;
    }
    if (current && current->size() < 256) current->emplace_back(line);
  }
  return sections;
}

std::string qwk_header_value(const std::vector<std::string>& section, std::string_view key, size_t most) {
  for (const std::string& line : section) {
    if (line.size() > key.size() && line[key.size()] == ':' && equals_nocase(std::string_view(line).substr(0, key.size()), key))
      return qwk_clean_value(qwk_clean_value(std::string_view(line).substr(key.size() + 1), kValueMax), most);
  }
  return {};
}

int64_t parse_when_written(std::string_view v) {
  if (v.size() < 14) return 0;
  int f[6];
  static constexpr int kWidths[] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int k = 0; k < 6; ++k) {
    int n = 0;
    for (int j = 0; j < kWidths[k]; ++j) {
      char c = v[pos++];
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    f[k] = n;
  }
  std::string_view rest = v.substr(14);
  if (rest.size() >= 5 && (rest[0] == '+' || rest[0] == '-') &&
      std::all_of(rest.begin() + 1, rest.begin() + 5, [](char c) { return c >= '0' && c <= '9'; })) {
    const int hours = (rest[1] - '0') * 10 + (rest[2] - '0');
    const int minutes = (rest[3] - '0') * 10 + (rest[4] - '0');
    if (hours > 14 || minutes > 59) return 0;
    const int64_t offset = (rest[0] == '-' ? -1 : 1) * (int64_t{hours} * 3600 + minutes * 60);
    int64_t utc = unix_from_utc(f[0], f[1], f[2], f[3], f[4], f[5]);
    return utc > 0 && utc - offset > 0 ? utc - offset : 0;
  }
  int64_t local = unix_from_local(f[0], f[1], f[2], f[3], f[4], f[5]);
  return local > 0 ? local : 0;
}

int read_qwk_messages(std::string_view data, std::string_view headers, const QwkReadOptions& options,
                      const QwkRule& rule) {
  if (data.size() < 2 * kQwkBlock) return 0;
  QwkHeaderSections sections;
  if (!headers.empty()) sections = parse_qwk_headers(headers);
  int handed = 0;
  size_t c = kQwkBlock;
  while (c + kQwkBlock <= data.size()) {
    std::string_view h = data.substr(c, kQwkBlock);
    const uint32_t n = field_number(h.substr(116, 6));
    if (n < 1) break;
    // The message may end short of its last block, by at most one block.
    if (uint64_t{c} + uint64_t{n} * kQwkBlock > data.size() + kQwkBlock) break;
    QwkMessage m;
    m.header_offset = c;
    m.status = h[0];
    m.number = field_number(h.substr(1, 7));
    m.reply_number = field_number(h.substr(108, 8));
    m.conference = static_cast<unsigned char>(h[123]) | static_cast<unsigned char>(h[124]) << 8;
    if (options.mode == QwkMode::kRep && m.conference == 0 && m.number >= 1 && m.number <= 65535)
      m.conference = static_cast<int>(m.number);
    m.to = qwk_clean_value(h.substr(21, 25), kFieldMax);
    m.from = qwk_clean_value(h.substr(46, 25), kFieldMax);
    m.subject = qwk_clean_value(h.substr(71, 25), kFieldMax);
    m.written = header_time(h.substr(8, 8), h.substr(16, 5), options.now);

    const std::vector<std::string>* section = nullptr;
    if (auto it = sections.find(c); it != sections.end()) section = &it->second;
    if (section) {
      auto take = [&](std::string_view key, std::string& field, size_t most) {
        std::string v = qwk_header_value(*section, key, most);
        if (!v.empty()) field = std::move(v);
      };
      take("To", m.to, kFieldMax);
      take("From", m.from, kFieldMax);
      take("Subject", m.subject, kFieldMax);
      take("Message-ID", m.message_id, kQwkIdMax);
      take("In-Reply-To", m.in_reply_to, kQwkIdMax);
      take("SenderNetAddr", m.sender_address, kAddressMax);
      std::string when = qwk_header_value(*section, "WhenWritten", kValueMax);
      if (int64_t t = parse_when_written(when); t > 0) m.written = t;
    }

    const size_t text_begin = c + kQwkBlock;
    const size_t text_end = std::min(data.size(), static_cast<size_t>(c + uint64_t{n} * kQwkBlock));
    if (text_end - std::min(text_begin, text_end) > kQwkMessageMaxBytes) {
      m.too_large = true;
      m.text = "\r\n";
    } else {
      Kludges k;
      m.text = translate_text(data.substr(std::min(text_begin, text_end), text_end - std::min(text_begin, text_end)),
                              options.colours, k);
      if (m.message_id.empty()) m.message_id = std::move(k.msgid);
      if (m.in_reply_to.empty()) m.in_reply_to = std::move(k.reply);
      if (m.sender_address.empty()) m.sender_address = std::move(k.via);
      if (!section) take_long_headers(m);
      if (m.text.empty()) m.text = "\r\n";  // a text that held only long-header lines
    }
    if (m.from.empty()) m.from = "Unknown";
    if (m.to.empty()) m.to = "All";
    ++handed;
    if (rule(m) != 0) break;
    c += static_cast<size_t>(n) * kQwkBlock;
  }
  return handed;
}

uint32_t qwk_message_hash(const QwkMessage& m) {
  if (!m.message_id.empty()) return fnv1a(m.message_id);
  uint32_t h = fnv1a(m.from);
  h = fnv1a(m.subject, h);
  h = fnv1a(std::string_view(m.text).substr(0, 200), h);
  return h | 1u;
}

}  // namespace tarq
