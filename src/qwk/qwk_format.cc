#include "qwk/qwk_format.h"

#include <array>

#include "core/util/dates.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

bool is_control(unsigned char c) { return c < 32 || c == 127; }

// Heart code 0-9 then A-Z -> Ctrl-A colour sequence ('^' stands for Ctrl-A).
constexpr std::array<const char*, 36> kColourSequences = {
    "^n",     "^h^c",   "^h^y",   "^m",     "^h^w^4", "^h^g",   "^h^r",   "^h^b",   "^y",
    "^c",     "^g",     "^h^m",   "^h^w^1", "^h^y^1", "^h^c^1", "^w^1",   "^b^2",   "^r^3",
    "^b^3",   "^h^y^4", "^c^4",   "^w^4",   "^h^w^5", "^k^6",   "^k^7",   "^r^7",   "^b^7",
    "^h^w^7", "^h^r^7", "^h^b^7", "^h^w",   "^k^1",   "^k^4",   "^k^5",   "^h^w^2", "^h^w^6",
};

int heart_index(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  return -1;
}

}  // namespace

std::string qwk_blank_field(std::string_view text, size_t width) {
  std::string out(width, ' ');
  for (size_t i = 0; i < width && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = is_control(c) ? ' ' : static_cast<char>(c);
  }
  return out;
}

std::string encode_qwk_header(const QwkHeader& h) {
  std::string out;
  out.reserve(kQwkBlock);
  out += is_control(static_cast<unsigned char>(h.status)) ? ' ' : h.status;
  out += qwk_blank_field(std::to_string(h.number), 7);
  const LocalParts t = local_parts(h.posted);
  out += format("%02d-%02d-%02d", t.month % 100, t.day % 100, t.year % 100);
  out += format("%02d:%02d", t.hour % 100, t.minute % 100);
  out += qwk_blank_field(h.to, 25);
  out += qwk_blank_field(h.from, 25);
  out += qwk_blank_field(h.subject, 25);
  out += std::string(12, ' ');
  out += qwk_blank_field(h.reply_to ? std::to_string(h.reply_to) : std::string(), 8);
  out += qwk_blank_field(std::to_string(h.blocks), 6);
  out += static_cast<char>(0xE1);
  out += static_cast<char>(h.conference & 0xff);
  out += static_cast<char>(h.conference >> 8);
  out += static_cast<char>(h.logical & 0xff);
  out += static_cast<char>(h.logical >> 8);
  out += ' ';
  return out;
}

std::string_view qwk_colour_sequence(char heart_code) {
  int i = heart_index(heart_code);
  return i < 0 ? std::string_view() : std::string_view(kColourSequences[static_cast<size_t>(i)]);
}

std::string qwk_packet_text(std::string_view body, bool node_colours, std::string_view tagline) {
  std::string out;
  out.reserve(body.size() + 8);
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\r') continue;
    if (c == '\n') {
      out += static_cast<char>(kQwkLineEnd);
    } else if (c == kQwkLineEnd) {
      out += 'p';
    } else if (c == 3 && i + 1 < body.size()) {
      // A heart code: its colour for a node, nothing for a user; a Ctrl-C
      // before any other byte goes with that byte.
      ++i;
      if (node_colours) {
        for (char s : qwk_colour_sequence(body[i])) out += s == '^' ? '\x01' : s;
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  while (!out.empty() && static_cast<unsigned char>(out.back()) == kQwkLineEnd) out.pop_back();
  // The colour reset ends the last line rather than making a line of its own.
  if (node_colours) out += "\x01n";
  out += static_cast<char>(kQwkLineEnd);
  if (!tagline.empty()) {
    out += tagline;
    out += static_cast<char>(kQwkLineEnd);
  }
  return out;
}

uint32_t fnv1a(std::string_view bytes, uint32_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string qwk_clean_value(std::string_view text, size_t most) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += is_control(c) ? ' ' : static_cast<char>(c);
  std::string_view t = trim(out);
  return std::string(t.substr(0, most));
}

}  // namespace tarq
