#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// The QWK message format shared by packets (MESSAGES.DAT) and replies
// (NAME.MSG): 128-byte blocks, a header block per message followed by its
// text, lines separated by the byte 227. No I/O here.

inline constexpr size_t kQwkBlock = 128;
inline constexpr unsigned char kQwkLineEnd = 227;
inline constexpr const char* kQwkProduct = "Tarquell";
inline constexpr const char* kQwkVersion = "1.1";
inline constexpr const char* kQwkDoorName = "TARQ";
inline constexpr size_t kQwkIdMax = 59;  // message ids, in packets and records

// The fields of one 128-byte message header, as this system writes them.
struct QwkHeader {
  char status = ' ';        // '+' private (email), ' ' public
  uint32_t number = 0;      // bytes 1-7
  int64_t posted = 0;       // local date and time, bytes 8-20
  std::string to;           // 25
  std::string from;         // 25
  std::string subject;      // 25
  uint32_t reply_to = 0;    // bytes 108-115; 0 written as blanks
  uint32_t blocks = 1;      // header included
  uint16_t conference = 0;  // bytes 123-124
  uint16_t logical = 0;     // bytes 125-126
};

// The 128 bytes of a header: text left-aligned, blank-padded, control
// bytes made blanks, cut at their width.
std::string encode_qwk_header(const QwkHeader& header);

// A text field of a header or block 1: control bytes as blanks, cut or
// padded with blanks to `width`.
std::string qwk_blank_field(std::string_view text, size_t width);

// A stored body (CR LF lines, heart codes) as packet text: CR dropped, LF as
// 227, a 227 in the text as 'p', heart codes dropped (user packets) or
// turned into Ctrl-A colour codes (node packets, whose last line also ends
// with the reset Ctrl-A "n"), trailing line ends collapsed into one final
// 227, the tag line (when given) after it. Never empty.
std::string qwk_packet_text(std::string_view body, bool node_colours, std::string_view tagline = {});

// The Ctrl-A sequence for a heart code character ("" when it is none).
std::string_view qwk_colour_sequence(char heart_code);

// 32-bit FNV-1a over the bytes, continuing from `hash`.
inline constexpr uint32_t kFnvStart = 2166136261u;
uint32_t fnv1a(std::string_view bytes, uint32_t hash = kFnvStart);

// A text with control bytes (below 32, and 127) made blanks and blanks
// trimmed at both ends, cut to `most` bytes: how header values from outside
// are taken.
std::string qwk_clean_value(std::string_view text, size_t most);

}  // namespace tarq
