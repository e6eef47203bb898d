#include "archive/inflate.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace tarq {

namespace {

// --- Decoding tables ---------------------------------------------------------
//
// Each Huffman code gets a lookup table indexed by the next bits of the input
// (least significant first, as the stream stores them). An entry is
//   value << 16 | flags | extra << 8 | bits
// where bits is the code length to drop, extra the number of extra bits that
// follow (lengths and distances) and value the literal byte, the length or
// distance base, or a code-length symbol. Codes longer than the main table's
// index reach a second-level table: the main entry holds kLink, the
// subtable's offset as value, its index width as extra and the main width as
// bits. Slots no code reaches hold kBad, as do symbols the format forbids.

constexpr uint32_t kLiteral = 0x8000;
constexpr uint32_t kEndOfBlock = 0x4000;
constexpr uint32_t kLink = 0x2000;
constexpr uint32_t kBad = 0x1000;

constexpr int kMaxCodeBits = 15;
constexpr int kLitMainBits = 10;
constexpr int kDistMainBits = 8;
constexpr int kLenMainBits = 7;  // code-length codes are at most 7 bits: no subtables

constexpr int kMaxLitSymbols = 288;
constexpr int kMaxDistSymbols = 32;
constexpr int kLenSymbols = 19;

// Worst case: every long code opens a subtable of its own, as wide as the
// longest code allows (incomplete codes are accepted, so no tighter bound).
constexpr int kLitTableSize = (1 << kLitMainBits) + kMaxLitSymbols * (1 << (kMaxCodeBits - kLitMainBits));
constexpr int kDistTableSize =
    (1 << kDistMainBits) + kMaxDistSymbols * (1 << (kMaxCodeBits - kDistMainBits));
constexpr int kLenTableSize = 1 << kLenMainBits;

constexpr uint32_t entry(uint32_t value, uint32_t extra, uint32_t flags = 0) {
  return value << 16 | extra << 8 | flags;
}

struct LengthCode {
  uint16_t base;
  uint8_t extra;
};

// RFC 1951 length symbols 257-285 and distance symbols 0-29.
constexpr std::array<LengthCode, 29> kLengths{{
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},
    {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2},  {31, 2},
    {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4},  {115, 4},
    {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
}};
constexpr std::array<LengthCode, 30> kDistances{{
    {1, 0},     {2, 0},     {3, 0},      {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},     {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},    {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},   {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12},  {12289, 12}, {16385, 13}, {24577, 13},
}};

// The order in which a dynamic block lists its code-length code lengths.
constexpr std::array<uint8_t, kLenSymbols> kLenOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr std::array<uint32_t, kMaxLitSymbols> make_lit_payloads() {
  std::array<uint32_t, kMaxLitSymbols> p{};
  for (uint32_t s = 0; s < 256; ++s) p[s] = entry(s, 0, kLiteral);
  p[256] = entry(0, 0, kEndOfBlock);
  for (uint32_t s = 257; s < 286; ++s) p[s] = entry(kLengths[s - 257].base, kLengths[s - 257].extra);
  p[286] = p[287] = kBad;
  return p;
}
constexpr std::array<uint32_t, kMaxDistSymbols> make_dist_payloads() {
  std::array<uint32_t, kMaxDistSymbols> p{};
  for (uint32_t s = 0; s < 30; ++s) p[s] = entry(kDistances[s].base, kDistances[s].extra);
  p[30] = p[31] = kBad;
  return p;
}
constexpr std::array<uint32_t, kLenSymbols> make_len_payloads() {
  std::array<uint32_t, kLenSymbols> p{};
  for (uint32_t s = 0; s < kLenSymbols; ++s) p[s] = entry(s, 0);
  return p;
}
constexpr auto kLitPayloads = make_lit_payloads();
constexpr auto kDistPayloads = make_dist_payloads();
constexpr auto kLenPayloads = make_len_payloads();

// The first len bits of code, most significant first, in the order the
// stream delivers them (least significant first).
uint32_t reverse_bits(uint32_t code, int len) {
  uint32_t r = 0;
  for (int i = 0; i < len; ++i) {
    r = r << 1 | (code & 1);
    code >>= 1;
  }
  return r;
}

// Builds the table for a canonical code from its code lengths (0: unused).
// Codes are assigned as RFC 1951 describes; a code that no longer fits its
// length (an over-subscribed set) is dropped, which is exactly what a decoder
// reading one bit at a time through the canonical table would never reach.
void build_table(uint32_t* table, int main_bits, const uint8_t* lengths, int count,
                 const uint32_t* payloads) {
  int per_length[kMaxCodeBits + 1] = {};
  for (int s = 0; s < count; ++s) per_length[lengths[s]]++;
  uint32_t first[kMaxCodeBits + 1] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + (len > 1 ? per_length[len - 1] : 0)) << 1;
    first[len] = code;
  }
  // Codes in symbol order (within a length, canonical codes follow symbol
  // order), with the overflowing ones marked 0 length.
  uint32_t codes[kMaxLitSymbols];
  uint8_t lens[kMaxLitSymbols];
  uint32_t next[kMaxCodeBits + 1];
  std::memcpy(next, first, sizeof next);
  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    lens[s] = 0;
    if (len == 0) continue;
    uint32_t c = next[len]++;
    if (c >= (1u << len)) continue;
    codes[s] = reverse_bits(c, len);
    lens[s] = static_cast<uint8_t>(len);
  }

  const uint32_t main_size = 1u << main_bits;
  const uint32_t main_mask = main_size - 1;
  for (uint32_t i = 0; i < main_size; ++i) table[i] = kBad;

  // Subtables: one per main slot that long codes share, as wide as the
  // longest of them needs.
  uint8_t widest[1 << kLitMainBits] = {};
  for (int s = 0; s < count; ++s) {
    if (lens[s] <= main_bits) continue;
    uint32_t slot = codes[s] & main_mask;
    uint8_t need = static_cast<uint8_t>(lens[s] - main_bits);
    if (need > widest[slot]) widest[slot] = need;
  }
  uint32_t offset = main_size;
  for (uint32_t slot = 0; slot < main_size; ++slot) {
    if (widest[slot] == 0) continue;
    uint32_t size = 1u << widest[slot];
    table[slot] = entry(offset, widest[slot], kLink) | static_cast<uint32_t>(main_bits);
    for (uint32_t i = 0; i < size; ++i) table[offset + i] = kBad;
    offset += size;
  }

  for (int s = 0; s < count; ++s) {
    int len = lens[s];
    if (len == 0) continue;
    if (len <= main_bits) {
      for (uint32_t i = codes[s]; i < main_size; i += 1u << len)
        table[i] = payloads[s] | static_cast<uint32_t>(len);
    } else {
      uint32_t link = table[codes[s] & main_mask];
      uint32_t* sub = table + (link >> 16);
      uint32_t size = 1u << ((link >> 8) & 0xF);
      int rest = len - main_bits;
      for (uint32_t i = codes[s] >> main_bits; i < size; i += 1u << rest)
        sub[i] = payloads[s] | static_cast<uint32_t>(rest);
    }
  }
}

struct Tables {
  uint32_t lit[kLitTableSize];
  uint32_t dist[kDistTableSize];
  uint32_t len[kLenTableSize];
};

// The fixed code of block type 1, built once.
const Tables& fixed_tables() {
  static const std::unique_ptr<Tables> fixed = [] {
    auto t = std::make_unique<Tables>();
    uint8_t lengths[kMaxLitSymbols];
    for (int s = 0; s < kMaxLitSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build_table(t->lit, kLitMainBits, lengths, kMaxLitSymbols, kLitPayloads.data());
    for (int s = 0; s < kMaxDistSymbols; ++s) lengths[s] = 5;
    build_table(t->dist, kDistMainBits, lengths, kMaxDistSymbols, kDistPayloads.data());
    return t;
  }();
  return *fixed;
}

// --- The decoder ---------------------------------------------------------------

class Inflater {
 public:
  Inflater(std::string_view input, unsigned char* out, size_t capacity)
      : in_(reinterpret_cast<const unsigned char*>(input.data())),
        in_len_(input.size()),
        out_(out),
        cap_(capacity) {}

  int64_t run() {
    bool final_block = false;
    while (!final_block) {
      uint32_t header;
      if (!take(3, &header)) return -1;
      final_block = header & 1;
      bool ok = false;
      switch (header >> 1) {
        case 0: ok = stored_block(); break;
        case 1: ok = decode_block(fixed_tables()); break;
        case 2: ok = dynamic_block(); break;
        default: ok = false; break;
      }
      if (!ok) return -1;
    }
    return static_cast<int64_t>(op_);
  }

 private:
  // Fills the bit buffer to at least 56 bits while input lasts. With eight
  // bytes at hand one unaligned load does it; the bits loaded above the count
  // are the next input bytes and are loaded again, identically, next time.
  // Past the end of the input the buffer holds zeros above the count, so a
  // table lookup near the end is safe and the count tells what is real.
  inline void refill() {
    if (in_len_ - pos_ >= 8) {
      uint64_t word;
      std::memcpy(&word, in_ + pos_, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bits_ |= word << count_;
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      while (count_ <= 56 && pos_ < in_len_) {
        bits_ |= static_cast<uint64_t>(in_[pos_++]) << count_;
        count_ += 8;
      }
    }
  }

  inline void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }

  // n bits (n <= 32) as a number; false when the input has ended.
  bool take(unsigned n, uint32_t* value) {
    if (count_ < n) refill();
    if (count_ < n) return false;
    *value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    drop(n);
    return true;
  }

  // The entry of the next code in table (the caller has refilled); false
  // when the input ends inside the code. The entry may still be kBad.
  inline bool lookup(const uint32_t* table, int main_bits, uint32_t* e) {
    uint32_t x = table[bits_ & ((1u << main_bits) - 1)];
    if (x & kLink) {
      if (count_ < static_cast<unsigned>(main_bits)) return false;
      drop(main_bits);
      x = table[(x >> 16) + (bits_ & ((1u << ((x >> 8) & 0xF)) - 1))];
    }
    unsigned n = x & 0xFF;
    if (n > count_) return false;
    drop(n);
    *e = x;
    return true;
  }

  bool stored_block() {
    // Back to the byte boundary, and give back the whole bytes still buffered.
    drop(count_ & 7);
    pos_ -= count_ >> 3;
    bits_ = 0;
    count_ = 0;
    if (in_len_ - pos_ < 4) return false;
    size_t len = in_[pos_] | static_cast<size_t>(in_[pos_ + 1]) << 8;
    pos_ += 4;  // the complement is not checked
    if (in_len_ - pos_ < len || cap_ - op_ < len) return false;
    if (len > 0) std::memcpy(out_ + op_, in_ + pos_, len);  // out_ may be null when empty
    pos_ += len;
    op_ += len;
    return true;
  }

  bool dynamic_block() {
    uint32_t hlit, hdist, hclen;
    if (!take(5, &hlit) || !take(5, &hdist) || !take(4, &hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > 30) return false;

    uint8_t len_lengths[kLenSymbols] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
      uint32_t v;
      if (!take(3, &v)) return false;
      len_lengths[kLenOrder[i]] = static_cast<uint8_t>(v);
    }
    Tables& t = *tables();
    build_table(t.len, kLenMainBits, len_lengths, kLenSymbols, kLenPayloads.data());

    uint8_t lengths[kMaxLitSymbols + kMaxDistSymbols];

    const uint32_t total = hlit + hdist;
    uint32_t i = 0;
    while (i < total) {
      if (count_ < 32) refill();
      uint32_t e;
      if (!lookup(t.len, kLenMainBits, &e) || (e & kBad)) return false;
      uint32_t sym = e >> 16;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint32_t repeat, value = 0;
      if (sym == 16) {
        if (i == 0 || !take(2, &repeat)) return false;
        value = lengths[i - 1];
        repeat += 3;
      } else if (sym == 17) {
        if (!take(3, &repeat)) return false;
        repeat += 3;
      } else {
        if (!take(7, &repeat)) return false;
        repeat += 11;
      }
      if (i + repeat > total) return false;
      std::memset(lengths + i, static_cast<int>(value), repeat);
      i += repeat;
    }
    build_table(t.lit, kLitMainBits, lengths, static_cast<int>(hlit), kLitPayloads.data());
    build_table(t.dist, kDistMainBits, lengths + hlit, static_cast<int>(hdist), kDistPayloads.data());
    return decode_block(t);
  }

  // Literals and copies until the end-of-block code.
  bool decode_block(const Tables& t) {
    const uint32_t* lit = t.lit;
    const uint32_t* dist = t.dist;
    for (;;) {
      // Enough bits for a whole length/distance pair (15 + 5 + 15 + 13), or
      // all the input has left.
      if (count_ < 48) refill();
      uint32_t e;
      if (!lookup(lit, kLitMainBits, &e)) return false;
      if (e & kLiteral) {
        if (op_ == cap_) return false;
        out_[op_++] = static_cast<unsigned char>(e >> 16);
        continue;
      }
      if (e & (kEndOfBlock | kBad)) return !(e & kBad);

      unsigned extra = (e >> 8) & 0xF;
      if (extra > count_) return false;
      size_t length = (e >> 16) + static_cast<size_t>(bits_ & ((1u << extra) - 1));
      drop(extra);

      uint32_t d;
      if (!lookup(dist, kDistMainBits, &d) || (d & kBad)) return false;
      extra = (d >> 8) & 0xF;
      if (extra > count_) return false;
      size_t distance = (d >> 16) + static_cast<size_t>(bits_ & ((1u << extra) - 1));
      drop(extra);

      if (distance > op_ || length > cap_ - op_) return false;
      copy_match(distance, length);
    }
  }

  // Appends length bytes from distance back; overlapping copies repeat the
  // data, as if copied byte by byte.
  inline void copy_match(size_t distance, size_t length) {
    unsigned char* dst = out_ + op_;
    const unsigned char* src = dst - distance;
    op_ += length;
    if (cap_ - op_ >= 16) {
      // Room to run up to 15 bytes past the end: whole words.
      unsigned char* end = dst + length;
      if (distance >= 16) {
        do {
          std::memcpy(dst, src, 16);
          dst += 16;
          src += 16;
        } while (dst < end);
        return;
      }
      if (distance >= 8) {
        do {
          std::memcpy(dst, src, 8);
          dst += 8;
          src += 8;
        } while (dst < end);
        return;
      }
      if (distance == 1) {
        std::memset(dst, *src, length);
        return;
      }
    }
    for (size_t i = 0; i < length; ++i) dst[i] = src[i];
  }

  Tables* tables() {
    if (!dynamic_) dynamic_.reset(new Tables);
    return dynamic_.get();
  }

  const unsigned char* in_;
  size_t in_len_;
  size_t pos_ = 0;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned char* out_;
  size_t cap_;
  size_t op_ = 0;
  std::unique_ptr<Tables> dynamic_;
};

}  // namespace

int64_t inflate(std::string_view input, unsigned char* output, size_t capacity) {
  return Inflater(input, output, capacity).run();
}

}  // namespace tarq
