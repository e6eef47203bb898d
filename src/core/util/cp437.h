#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// CP437, the character set of the board's texts, and UTF-8, the character set
// of the local terminal. One table of the 256 code points drives both ways.

// The code point shown for a CP437 byte. Control bytes 1-31 and 127 give their
// glyphs (1 is a smiling face, 127 a house); NUL shows as a blank.
char32_t cp437_glyph(uint8_t byte);

// The CP437 byte for a code point: ASCII (0-127) as itself, anything else
// through the table (the control glyphs map back to their bytes); -1 when
// CP437 has no such character.
int cp437_from_unicode(char32_t cp);

// Appends cp as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// For text output: BEL, BS, TAB, LF, FF, CR and ESC stay control bytes (so
// line ends and escape sequences work); every other byte becomes its glyph.
std::string cp437_to_utf8(std::string_view bytes);

// Every byte as its glyph, control bytes too.
std::string cp437_to_utf8_glyphs(std::string_view bytes);

// UTF-8 to CP437. A character CP437 lacks, a malformed sequence, an overlong
// form, a surrogate or a truncated tail each become one '?'.
std::string utf8_to_cp437(std::string_view text);

// One UTF-8 character at the start of `text`, for decoders that get their
// bytes piecemeal.
struct Utf8Char {
  enum Status { kComplete, kIncomplete, kInvalid };
  Status status;
  size_t length;  // bytes consumed: the character, or the bad bytes to drop
  char32_t cp;    // valid when complete
};
Utf8Char utf8_decode_one(std::string_view text);

// The character set of a caller's terminal. A user record keeps the caller's
// choice (kCharsetUnset: none made, the guess at connect stands); a session
// works in CP437 or UTF-8.
enum Charset : uint8_t {
  kCharsetUnset = 0,
  kCharsetCp437 = 1,
  kCharsetUtf8 = 2,
};

// What a UTF-8 terminal is sent for one byte of session text: NUL, BEL, BS,
// TAB, LF, FF, CR and ESC stay themselves (line ends and escape sequences
// work); every other byte, 0x80-0x9F included, is its CP437 glyph, so no
// byte of a text ever reaches a UTF-8 terminal as a C0 or C1 control.
std::string_view cp437_text_glyph_utf8(uint8_t byte);

// Turns UTF-8 typed byte by byte into CP437 bytes. ASCII is not fed: a caller
// passes bytes from 0x80 up, and calls take_pending before an ASCII byte.
struct Utf8ToCp437 {
  std::array<uint8_t, 4> pending{};
  uint8_t length = 0;

  // Writes 0, 1 or 2 CP437 bytes to `out` and returns how many: a finished
  // character as its CP437 byte, or '?' when CP437 lacks it or the bytes are
  // no UTF-8 (a bad byte then starts afresh).
  int feed(uint8_t byte, uint8_t out[2]);
  // True when an unfinished character was pending (it counts as one '?');
  // the pending bytes are dropped.
  bool take_pending();
};

}  // namespace tarq
