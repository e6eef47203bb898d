#include "core/platform/console_keys.h"

#include <cstdint>

#include "core/util/control_keys.h"
#include "core/util/cp437.h"

namespace tarq {

namespace {

// Known sequences in canonical form: modifier parameters removed (see
// canonical_form), so ESC [ 1 ; 5 A is looked up as ESC [ A.
struct KeySequence {
  std::string_view bytes;
  int key;
};

constexpr KeySequence kSequences[] = {
    // xterm and tmux cursor keys, normal and application mode
    {"\x1b[A", kKeyUp},       {"\x1b[B", kKeyDown},     {"\x1b[C", kKeyRight},
    {"\x1b[D", kKeyLeft},     {"\x1b[H", kKeyHome},     {"\x1b[F", kKeyEnd},
    {"\x1bOA", kKeyUp},       {"\x1bOB", kKeyDown},     {"\x1bOC", kKeyRight},
    {"\x1bOD", kKeyLeft},     {"\x1bOH", kKeyHome},     {"\x1bOF", kKeyEnd},
    // editing keypad (7 and 8 are rxvt's Home and End)
    {"\x1b[1~", kKeyHome},    {"\x1b[2~", kKeyInsert},  {"\x1b[3~", kKeyDelete},
    {"\x1b[4~", kKeyEnd},     {"\x1b[5~", kKeyPageUp},  {"\x1b[6~", kKeyPageDown},
    {"\x1b[7~", kKeyHome},    {"\x1b[8~", kKeyEnd},
    // F1-F4: SS3 form, and CSI form as xterm sends them with modifiers
    {"\x1bOP", kKeyF1},       {"\x1bOQ", kKeyF1 + 1},   {"\x1bOR", kKeyF1 + 2},
    {"\x1bOS", kKeyF1 + 3},   {"\x1b[P", kKeyF1},       {"\x1b[Q", kKeyF1 + 1},
    {"\x1b[R", kKeyF1 + 2},   {"\x1b[S", kKeyF1 + 3},
    // F1-F10 in the numbered form (F1-F4 so in rxvt)
    {"\x1b[11~", kKeyF1},     {"\x1b[12~", kKeyF1 + 1}, {"\x1b[13~", kKeyF1 + 2},
    {"\x1b[14~", kKeyF1 + 3}, {"\x1b[15~", kKeyF1 + 4}, {"\x1b[17~", kKeyF1 + 5},
    {"\x1b[18~", kKeyF1 + 6}, {"\x1b[19~", kKeyF1 + 7}, {"\x1b[20~", kKeyF1 + 8},
    {"\x1b[21~", kKeyF1 + 9},
    // Linux console F1-F5
    {"\x1b[[A", kKeyF1},      {"\x1b[[B", kKeyF1 + 1},  {"\x1b[[C", kKeyF1 + 2},
    {"\x1b[[D", kKeyF1 + 3},  {"\x1b[[E", kKeyF1 + 4},
};

// Longer than any key sends; a longer run is garbage and is dropped.
constexpr size_t kMaxSequence = 32;

bool is_param(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

int lookup(std::string_view canonical) {
  for (const KeySequence& s : kSequences)
    if (s.bytes == canonical) return s.key;
  return kKeyNone;
}

// The form a CSI or SS3 sequence is looked up in. Parameters other than the
// key number are modifiers (Shift, Ctrl, Alt) and are dropped: "~" keys keep
// their first number, letter keys keep none and accept only "1;mod" (so a
// cursor-position report such as ESC [ 12 ; 40 R is not taken for F3); SS3
// keys take a bare modifier too (ESC O 5 P, older xterm).
// Empty when the sequence cannot be a key.
std::string canonical_form(std::string_view intro, std::string_view params,
                           std::string_view intermediates, char final) {
  if (!intermediates.empty()) return {};
  for (char c : params)
    if (!(c >= '0' && c <= '9') && c != ';') return {};  // private markers: not keys
  std::string_view first = params.substr(0, params.find(';'));
  std::string out(intro);
  if (final == '~') {
    if (first.empty()) return {};
    out += first;
  } else if (!params.empty() && !(first == "1" && params.size() > 1) && intro != "\x1bO") {
    return {};
  }
  out += final;
  return out;
}

enum class Parse { kKey, kIncomplete, kTooLong, kNotSequence };

struct EscResult {
  Parse status;
  size_t length;  // bytes the sequence took (kKey)
  int key;        // kKeyNone for a sequence that is dropped
};

// Parses the escape sequence at the start of s (s[0] is ESC).
EscResult parse_escape(std::string_view s) {
  if (s.size() < 2) return {Parse::kIncomplete, 0, kKeyNone};
  char kind = s[1];
  if (kind != '[' && kind != 'O') return {Parse::kNotSequence, 1, kKeyNone};
  if (s.size() < 3) return {Parse::kIncomplete, 0, kKeyNone};

  // Linux console: ESC [ [ letter
  if (kind == '[' && s[2] == '[') {
    if (s.size() < 4) return {Parse::kIncomplete, 0, kKeyNone};
    if (!is_final(static_cast<uint8_t>(s[3]))) return {Parse::kKey, 3, kKeyNone};
    return {Parse::kKey, 4, lookup(s.substr(0, 4))};
  }

  // Parameter and intermediate bytes up to the final byte. Parameters after
  // an intermediate are malformed; canonical_form then rejects the sequence.
  size_t i = 2;
  while (i < s.size() && is_param(static_cast<uint8_t>(s[i]))) i++;
  size_t params_end = i;
  while (i < s.size() &&
         (is_param(static_cast<uint8_t>(s[i])) || is_intermediate(static_cast<uint8_t>(s[i]))))
    i++;
  if (i >= s.size()) {
    if (s.size() > kMaxSequence) return {Parse::kTooLong, s.size(), kKeyNone};
    return {Parse::kIncomplete, 0, kKeyNone};
  }
  uint8_t final = static_cast<uint8_t>(s[i]);
  // A byte that cannot end a sequence cuts it short: drop what came before
  // and decode that byte afresh (it may be a key or a new ESC).
  if (!is_final(final)) return {Parse::kKey, i, kKeyNone};
  std::string canonical = canonical_form(s.substr(0, 2), s.substr(2, params_end - 2),
                                         s.substr(params_end, i - params_end),
                                         static_cast<char>(final));
  return {Parse::kKey, i + 1, canonical.empty() ? kKeyNone : lookup(canonical)};
}

void consume(KeyDecoder& d, size_t n) { d.pending.erase(0, n); }

}  // namespace

void key_decoder_push(KeyDecoder& decoder, std::string_view bytes) {
  decoder.pending.append(bytes);
}

bool key_decoder_waiting(const KeyDecoder& decoder) {
  return !decoder.pending.empty() || decoder.discarding;
}

int key_decoder_next(KeyDecoder& d, bool idle) {
  for (;;) {
    if (d.discarding) {
      size_t i = 0;
      while (i < d.pending.size() && (is_param(static_cast<uint8_t>(d.pending[i])) ||
                                      is_intermediate(static_cast<uint8_t>(d.pending[i]))))
        i++;
      if (i < d.pending.size()) {
        if (is_final(static_cast<uint8_t>(d.pending[i]))) i++;
        d.discarding = false;
      } else if (idle) {
        d.discarding = false;  // the rest never came; what follows is typed anew
      }
      consume(d, i);
      if (d.discarding) return kKeyNone;
    }
    if (d.pending.empty()) return kKeyNone;

    uint8_t b = static_cast<uint8_t>(d.pending[0]);
    if (b == kEsc) {
      EscResult r = parse_escape(d.pending);
      switch (r.status) {
        case Parse::kKey:
          consume(d, r.length);
          if (r.key != kKeyNone) return r.key;
          continue;
        case Parse::kNotSequence:
          consume(d, 1);  // ESC then another key: both count
          return kEsc;
        case Parse::kTooLong:
          consume(d, r.length);
          d.discarding = true;
          continue;
        case Parse::kIncomplete:
          if (!idle) return kKeyNone;
          // A lone ESC is the Escape key; ESC [ or ESC O alone is ESC and
          // that key typed (Alt with it); a longer tail is a broken sequence.
          if (d.pending.size() <= 2) {
            consume(d, 1);
            return kEsc;
          }
          d.pending.clear();
          continue;
      }
    }
    if (b >= 0x80) {
      Utf8Char ch = utf8_decode_one(d.pending);
      if (ch.status == Utf8Char::kIncomplete) {
        if (!idle) return kKeyNone;
        consume(d, ch.length);
        return '?';
      }
      consume(d, ch.length);
      if (ch.status == Utf8Char::kInvalid) return '?';
      int c = cp437_from_unicode(ch.cp);
      if (c < 0) return '?';
      if (c == 0) continue;
      return c;
    }
    consume(d, 1);
    if (b == 0) continue;       // Ctrl-Space: no character
    if (b == 0x7F) return 8;    // Backspace
    return b;
  }
}

}  // namespace tarq
