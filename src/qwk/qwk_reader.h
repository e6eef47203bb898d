#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Reading the QWK message format: QWK packets from hubs and REP packets from
// readers and downstream nodes. Input from outside: every field is cut to its
// size and cleaned of control bytes, and nothing here trusts a block count.

// One message as read, handed to the caller's rule.
struct QwkMessage {
  size_t header_offset = 0;  // of its 128-byte header in the file
  char status = ' ';
  uint32_t number = 0;
  uint32_t reply_number = 0;
  int conference = 0;
  std::string to, from, subject;  // at most 80 bytes each
  int64_t written = 0;            // Unix seconds
  std::string message_id;         // at most 59 bytes
  std::string in_reply_to;        // at most 59 bytes
  std::string sender_address;     // at most 40 bytes
  std::string text;               // CR LF lines, heart codes when colours are on
  // Longer than kQwkMessageMaxBytes: the text is left empty and an import
  // refuses the message.
  bool too_large = false;
};

// The largest message text taken from a packet (its blocks after the header).
inline constexpr size_t kQwkMessageMaxBytes = 64 * 1024;

enum class QwkMode { kNetwork = 1, kRep = 2 };

// The sections of a HEADERS.DAT, by header offset: each section's lines.
using QwkHeaderSections = std::map<uint64_t, std::vector<std::string>>;
QwkHeaderSections parse_qwk_headers(std::string_view text);

// A value of a section: the line that begins with `key` (case ignored) and
// ':' right after it; the rest cleaned (control bytes as blanks, trimmed),
// at most `most` bytes. Empty when there is none.
std::string qwk_header_value(const std::vector<std::string>& section, std::string_view key, size_t most);

// A "WhenWritten" value: "YYYYMMDDhhmmss" in the writer's local time,
// followed by its offset from UTC "+hhmm"/"-hhmm" when given (then honoured);
// without an offset the time is taken as local here. 0 when it does not parse.
int64_t parse_when_written(std::string_view value);

struct QwkReadOptions {
  bool colours = false;  // Ctrl-A codes become heart codes (else dropped)
  QwkMode mode = QwkMode::kRep;
  int64_t now = 0;       // the time given to messages whose date is unusable
};

// What a rule answers: 0 goes on, anything else stops the reading.
using QwkRule = std::function<int(QwkMessage&)>;

// Calls `rule` once per message of a message file's bytes, in file order;
// `headers` is the HEADERS.DAT text (empty when none). Reading stops at the
// first header that is not sound. The number of messages handed over.
int read_qwk_messages(std::string_view messages, std::string_view headers, const QwkReadOptions& options,
                      const QwkRule& rule);

// The message hash of the duplicate lists: the id's FNV-1a when there is an
// id, else the hash over from, subject and the first 200 bytes of the text
// with the lowest bit set.
uint32_t qwk_message_hash(const QwkMessage& message);

}  // namespace tarq
