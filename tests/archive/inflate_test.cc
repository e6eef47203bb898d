#include "archive/inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive_fixture.h"

namespace tarq {
namespace {

using archive_test::BitWriter;
using archive_test::canonical_codes;
using archive_test::dynamic_header;

constexpr int64_t kFail = -1;

// Inflates into a buffer of capacity bytes; the bytes produced, or "<fail>".
std::string run(const std::string& stream, size_t capacity = 4096) {
  std::string out(capacity, '\0');
  int64_t n = inflate(stream, reinterpret_cast<unsigned char*>(out.data()), out.size());
  if (n == kFail) return "<fail>";
  out.resize(static_cast<size_t>(n));
  return out;
}

// 504 bytes of text packed by a common deflate library at its best level (a
// dynamic block).
const std::string kText = [] {
  std::string line =
      "The board keeps its files in bases; each base lists its files with a description. Callers list, "
      "search, download and upload files. The board keeps its files in bases.\r\n";
  return line + line + line;
}();
const std::string kTextPacked(
    "\xed\x8e\xb1\x0d\xc3\x30\x0c\x04\xfb\x00\xd9\xe1\x07\x30\xb4\x40\xca\xac\xa0\x05\x68\x91\x86\x08\x13"
    "\x92\x20\x2a\xf0\xfa\x31\x54\xa5\x4b\xe3\xd2\xdd\x15\x87\xc3\xc5\x2c\x58\x2b\x75\xc6\x2e\xd2\x1c\x3a"
    "\x1c\x9b\x9a\x9c\x54\xb0\x92\x8b\xbf\x20\x94\xf2\x64\x98\xfa\xf8\x75\x0e\x1d\x19\x04\x16\x4f\x5d\xdb"
    "\xd0\x5a\x02\xde\x64\x26\xdd\xa7\xbb\xc0\x85\x7a\xca\x0b\xb8\x1e\xc5\x2a\x31\xa8\x30\x3e\x6d\xe2\x6c"
    "\x04\xc4\xbf\x0b\xe1\xf9\x88\xf7\xe7\xa5\x9f\x5f",
    112);

TEST(Inflate, DecodesADynamicBlockFromAnotherEncoder) {
  EXPECT_EQ(run(kTextPacked), kText);
  // Exactly enough room is enough; one byte less is refused.
  EXPECT_EQ(run(kTextPacked, kText.size()), kText);
  EXPECT_EQ(run(kTextPacked, kText.size() - 1), "<fail>");
}

TEST(Inflate, EveryTruncationFailsCleanly) {
  for (size_t n = 0; n < kTextPacked.size(); ++n)
    EXPECT_EQ(run(kTextPacked.substr(0, n)), "<fail>") << "cut at " << n;
}

TEST(Inflate, BytesAfterTheFinalBlockAreIgnored) {
  EXPECT_EQ(run(kTextPacked + "trailing junk"), kText);
}

// Streams written symbol by symbol, each with what it must give.
struct HandCase {
  const char* what;
  std::string stream;
  std::string want;
  size_t capacity = 4096;
};

std::string fixed(const std::vector<std::pair<int, int>>& symbols, bool final_block = true) {
  // Pairs of (literal/length symbol, extra bits value); a length symbol is
  // followed by a pair (distance symbol, extra bits value).
  BitWriter w;
  w.bits(final_block ? 1 : 0, 1);
  w.bits(1, 2);
  static const int len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int dist_extra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4,  4,  5,  5,  6, 6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 0, 0};
  bool want_distance = false;
  for (auto [sym, extra] : symbols) {
    if (want_distance) {
      w.fixed_distance(sym);
      w.bits(static_cast<uint32_t>(extra), dist_extra[sym]);
      want_distance = false;
      continue;
    }
    w.fixed_literal(sym);
    if (sym > 256 && sym < 286) {
      w.bits(static_cast<uint32_t>(extra), len_extra[sym - 257]);
      want_distance = true;
    }
  }
  return w.done();
}

std::string stored(const std::string& data, uint16_t nlen) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(0, 2);
  w.align();
  std::string s = w.done();
  s += static_cast<char>(data.size() & 0xFF);
  s += static_cast<char>(data.size() >> 8);
  s += static_cast<char>(nlen & 0xFF);
  s += static_cast<char>(nlen >> 8);
  return s + data;
}

TEST(Inflate, HandMadeStreams) {
  const int a = 'a', b = 'b', c = 'c';
  std::vector<HandCase> cases = {
      {"literals and a copy", fixed({{a, 0}, {b, 0}, {c, 0}, {257, 0}, {2, 0}, {256, 0}}), "abcabc"},
      {"overlapping copy repeats", fixed({{a, 0}, {259, 0}, {0, 0}, {256, 0}}), "aaaaaa"},
      {"longest length and extra bits",
       fixed({{a, 0}, {b, 0}, {285, 0}, {1, 0}, {265, 1}, {4, 1}, {256, 0}}), [] {
         std::string s;
         for (int i = 0; i < 136; ++i) s += "ab";
         return s;
       }()},
      {"copy reaching before the start", fixed({{a, 0}, {257, 0}, {1, 0}, {256, 0}}), "<fail>"},
      {"copy past the capacity", fixed({{a, 0}, {b, 0}, {c, 0}, {257, 0}, {2, 0}, {256, 0}}), "<fail>", 5},
      {"literal past the capacity", fixed({{a, 0}, {b, 0}, {256, 0}}), "<fail>", 1},
      {"nothing to hold nothing", fixed({{256, 0}}), "", 0},
      {"length symbol 286", fixed({{a, 0}, {286, 0}, {0, 0}, {256, 0}}), "<fail>"},
      {"distance symbol 30", fixed({{a, 0}, {257, 0}, {30, 0}, {256, 0}}), "<fail>"},
      {"no final block", fixed({{a, 0}, {256, 0}}, false), "<fail>"},
      {"stored block with a wrong complement", stored("xyz", 0x1234), "xyz"},
      {"stored block cut short", stored("xyz", 0).substr(0, 6), "<fail>"},
      {"stored header cut short", stored("", 0xFFFF).substr(0, 3), "<fail>"},
      {"stored block past the capacity", stored("xyz", 0), "<fail>", 2},
      {"block type 3", std::string("\x07", 1), "<fail>"},
      {"empty input", std::string(), "<fail>"},
  };
  {
    // A stored block after a fixed one: the bits left of the byte are dropped,
    // and whole bytes the decoder had already buffered are given back.
    BitWriter w;
    w.bits(0, 1);
    w.bits(1, 2);
    w.fixed_literal(a);
    w.fixed_literal(256);
    w.bits(1, 1);
    w.bits(0, 2);
    w.align();
    std::string s = w.done() + std::string("\x10\x00\xef\xff", 4) + "0123456789abcdef";
    cases.push_back({"fixed then stored", s, "a0123456789abcdef"});
  }
  for (const HandCase& hc : cases) EXPECT_EQ(run(hc.stream, hc.capacity), hc.want) << hc.what;
}

// A dynamic block from the given code lengths and symbols (literal/length
// symbols; after a length symbol 257, its distance symbol).
std::string dynamic(const std::vector<int>& lit, const std::vector<int>& dist, const std::vector<int>& symbols) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  dynamic_header(w, lit, dist);
  std::vector<uint32_t> lc = canonical_codes(lit), dc = canonical_codes(dist);
  bool want_distance = false;
  for (int s : symbols) {
    if (want_distance) {
      w.code(dc[s], dist[s]);
      want_distance = false;
    } else {
      w.code(lc[s], lit[s]);
      want_distance = s == 257;
    }
  }
  return w.done();
}

TEST(Inflate, CodesUpToFifteenBitsDecode) {
  // Literals 0-14 get lengths 1-15 and the end code 15: every code length
  // occurs, so the long ones go through second-level tables.
  std::vector<int> lit(257, 0);
  for (int s = 0; s < 15; ++s) lit[s] = s + 1;
  lit[256] = 15;
  std::vector<int> dist(1, 1);
  std::vector<int> symbols;
  std::string want;
  for (int s = 14; s >= 0; --s) {
    symbols.push_back(s);
    symbols.push_back(14 - s);
    want += static_cast<char>(s);
    want += static_cast<char>(14 - s);
  }
  symbols.push_back(256);
  EXPECT_EQ(run(dynamic(lit, dist, symbols)), want);
}

TEST(Inflate, IncompleteCodesAreAcceptedUntilAMissingCodeIsMet) {
  // 'A' is 0, the end code 10; 11 belongs to no symbol. The distance code has
  // one code of one bit.
  std::vector<int> lit(258, 0);
  lit['A'] = 1;
  lit[256] = 2;
  lit[257] = 0;
  std::vector<int> dist(1, 1);
  EXPECT_EQ(run(dynamic(lit, dist, {'A', 'A', 'A', 256})), "AAA");

  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  dynamic_header(w, lit, dist);
  w.code(0, 1);     // 'A'
  w.code(0b11, 2);  // no such code
  EXPECT_EQ(run(w.done()), "<fail>");
}

TEST(Inflate, OverSubscribedCodeDecodesItsFirstCodesInCanonicalOrder) {
  // The end code has one bit (0); 'A' and 'B' take 10 and 11; 'C' has no
  // room left and can never be decoded.
  std::vector<int> lit(257, 0);
  lit['A'] = 2;
  lit['B'] = 2;
  lit['C'] = 2;
  lit[256] = 1;
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  dynamic_header(w, lit, std::vector<int>(1, 1));
  w.code(0b10, 2);
  w.code(0b11, 2);
  w.code(0b10, 2);
  w.code(0, 1);
  EXPECT_EQ(run(w.done()), "ABA");
}

TEST(Inflate, BadDynamicHeaders) {
  struct Case {
    const char* what;
    std::string stream;
  };
  auto header = [](uint32_t hlit, uint32_t hdist) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(hlit, 5);
    w.bits(hdist, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(i == 2 ? 1 : (i == 3 ? 1 : 0), 3);  // 18 and 0: one bit each
    return w;
  };
  std::vector<Case> cases;
  {
    // Streams that would decode but for the count limits.
    std::vector<int> lit(287, 0);
    lit['A'] = 1;
    lit[256] = 1;
    cases.push_back({"HLIT above 286", dynamic(lit, std::vector<int>(1, 1), {'A', 256})});
    lit.resize(286);
    cases.push_back({"HDIST above 30", dynamic(lit, std::vector<int>(31, 0), {'A', 256})});
    EXPECT_EQ(run(dynamic(lit, std::vector<int>(30, 0), {'A', 256})), "A");
  }
  {
    // The code-length code without symbol 16; a stream that starts with a
    // repeat of the previous length needs it: give 16 and 0 one bit each.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(i == 0 || i == 3 ? 1 : 0, 3);  // 16 and 0
    w.code(1, 1);  // 16 first: no previous length
    w.bits(0, 2);
    cases.push_back({"repeat with no previous length", w.done()});
  }
  {
    // 18 (zeros) 11 + 127 = 138, twice = 276 > 258 codes.
    BitWriter w = header(0, 0);
    w.code(1, 1);
    w.bits(127, 7);
    w.code(1, 1);
    w.bits(127, 7);
    cases.push_back({"repeat past the end of the lengths", w.done()});
  }
  for (const Case& c : cases) EXPECT_EQ(run(c.stream), "<fail>") << c.what;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // In pieces, at every split (the eight-byte steps and the tail meet).
  const std::string text = "The quick brown fox jumps over the lazy dog";
  for (size_t i = 0; i <= text.size(); ++i)
    EXPECT_EQ(crc32_update(crc32(text.substr(0, i)), text.substr(i)), 0x414FA339u) << i;
}

}  // namespace
}  // namespace tarq
