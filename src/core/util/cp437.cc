#include "core/util/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarq {

namespace {

// The 256 code points of CP437, row by row of 16.
constexpr std::array<char32_t, 256> kCp437 = {
    // 0x00: NUL as a blank, then the glyphs of the control bytes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII; 0x7F: house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80: accented letters and currency
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code points above ASCII, sorted, with their bytes: the reverse of kCp437.
struct Reverse {
  char32_t cp;
  uint8_t byte;
};

constexpr auto kReverse = [] {
  std::array<Reverse, 256 - 95> out{};  // every byte but NUL and 0x20-0x7E
  size_t n = 0;
  for (size_t b = 1; b < 256; b++)
    if (b < 0x20 || b > 0x7E) out[n++] = Reverse{kCp437[b], static_cast<uint8_t>(b)};
  std::sort(out.begin(), out.end(), [](const Reverse& a, const Reverse& b) { return a.cp < b.cp; });
  return out;
}();

static_assert(std::adjacent_find(kReverse.begin(), kReverse.end(),
                                 [](const Reverse& a, const Reverse& b) { return a.cp == b.cp; }) ==
                  kReverse.end(),
              "every glyph names one byte");

// Control bytes that text output keeps as controls.
constexpr bool is_text_control(uint8_t b) {
  return b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27;
}

// The UTF-8 a session sends for each byte of text, at most three bytes.
struct Glyph {
  uint8_t length;
  char bytes[3];
};

constexpr Glyph glyph_utf8(uint8_t b) {
  if (b == 0 || is_text_control(b) || (b >= 0x20 && b < 0x7F)) return {1, {static_cast<char>(b), 0, 0}};
  const char32_t cp = kCp437[b];
  if (cp < 0x800) return {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
  return {3,
          {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
           static_cast<char>(0x80 | (cp & 0x3F))}};
}

constexpr auto kTextGlyphs = [] {
  std::array<Glyph, 256> out{};
  for (size_t b = 0; b < 256; b++) out[b] = glyph_utf8(static_cast<uint8_t>(b));
  return out;
}();

static_assert(std::all_of(kCp437.begin(), kCp437.end(), [](char32_t cp) { return cp < 0x10000; }),
              "every glyph fits three UTF-8 bytes");

}  // namespace

char32_t cp437_glyph(uint8_t byte) { return kCp437[byte]; }

int cp437_from_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                             [](const Reverse& r, char32_t c) { return r.cp < c; });
  if (it == kReverse.end() || it->cp != cp) return -1;
  return it->byte;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (is_text_control(b))
      out += c;
    else
      append_utf8(out, kCp437[b]);
  }
  return out;
}

std::string cp437_to_utf8_glyphs(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, kCp437[static_cast<uint8_t>(c)]);
  return out;
}

Utf8Char utf8_decode_one(std::string_view text) {
  if (text.empty()) return {Utf8Char::kIncomplete, 0, 0};
  uint8_t lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return {Utf8Char::kComplete, 1, lead};

  size_t need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {Utf8Char::kInvalid, 1, 0};  // stray continuation, C0/C1, F5-FF
  }

  for (size_t i = 1; i <= need; i++) {
    if (i >= text.size()) return {Utf8Char::kIncomplete, text.size(), 0};
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < lo || b > hi) return {Utf8Char::kInvalid, i, 0};  // the bad byte starts afresh
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Char::kComplete, need + 1, cp};
}

std::string_view cp437_text_glyph_utf8(uint8_t byte) {
  const Glyph& g = kTextGlyphs[byte];
  return std::string_view(g.bytes, g.length);
}

int Utf8ToCp437::feed(uint8_t byte, uint8_t out[2]) {
  int n = 0;
  pending[length++] = byte;
  for (;;) {
    Utf8Char ch = utf8_decode_one(std::string_view(reinterpret_cast<const char*>(pending.data()), length));
    if (ch.status == Utf8Char::kIncomplete) return n;
    if (ch.status == Utf8Char::kComplete) {
      const int b = cp437_from_unicode(ch.cp);
      out[n++] = b < 0 ? '?' : static_cast<uint8_t>(b);
      length = 0;
      return n;
    }
    // Bytes fed one at a time: only the newest can be the bad one, and it
    // starts afresh (a lone continuation or a byte no UTF-8 holds is one '?').
    out[n++] = '?';
    std::copy(pending.begin() + ch.length, pending.begin() + length, pending.begin());
    length = static_cast<uint8_t>(length - ch.length);
    if (length == 0) return n;
  }
}

bool Utf8ToCp437::take_pending() {
  const bool any = length > 0;
  length = 0;
  return any;
}

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Utf8Char ch = utf8_decode_one(text);
    if (ch.status == Utf8Char::kComplete) {
      int b = cp437_from_unicode(ch.cp);
      out += b < 0 ? '?' : static_cast<char>(b);
    } else {
      out += '?';
    }
    text.remove_prefix(ch.length);
  }
  return out;
}

}  // namespace tarq
