#pragma once

// Builders for the archive tests: deflate streams written bit by bit, and ZIP
// archives put together record by record, so a test can make exactly the
// damage it wants.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/crc32.h"

namespace tarq::archive_test {

// Writes bits least significant first, as deflate stores them.
struct BitWriter {
  std::string out;
  uint32_t acc = 0;
  int count = 0;

  void bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      acc |= ((value >> i) & 1u) << count;
      if (++count == 8) flush();
    }
  }
  // A Huffman code: most significant bit first.
  void code(uint32_t value, int len) {
    for (int i = len - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
  }
  void flush() {
    out += static_cast<char>(acc);
    acc = 0;
    count = 0;
  }
  void align() {
    if (count > 0) flush();
  }
  std::string done() {
    align();
    return out;
  }

  // Fixed-code symbols (block type 1).
  void fixed_literal(int sym) {
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xC0 + sym - 280, 8);
  }
  void fixed_distance(int sym) { code(sym, 5); }
};

// Canonical codes for a set of code lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
  int per_length[16] = {};
  for (int l : lengths) per_length[l]++;
  per_length[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + per_length[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// The header of a dynamic block (after BFINAL and BTYPE) for the given
// literal/length and distance code lengths. The code-length code gives
// symbol 18 one bit and the lengths 0-15 five bits each; runs of 11 or more
// zeros go out as symbol 18.
inline void dynamic_header(BitWriter& w, const std::vector<int>& lit, const std::vector<int>& dist) {
  w.bits(static_cast<uint32_t>(lit.size() - 257), 5);
  w.bits(static_cast<uint32_t>(dist.size() - 1), 5);
  w.bits(19 - 4, 4);
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<int> cl(19, 0);
  for (int s = 0; s < 16; ++s) cl[s] = 5;
  cl[18] = 1;
  for (int i = 0; i < 19; ++i) w.bits(static_cast<uint32_t>(cl[order[i]]), 3);
  std::vector<uint32_t> cl_codes = canonical_codes(cl);
  std::vector<int> all = lit;
  all.insert(all.end(), dist.begin(), dist.end());
  for (size_t i = 0; i < all.size();) {
    size_t run = 0;
    while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      w.code(cl_codes[18], 1);
      w.bits(static_cast<uint32_t>(run - 11), 7);
      i += run;
    } else {
      w.code(cl_codes[all[i]], 5);
      ++i;
    }
  }
}

// One member of a hand-made archive. Sizes and CRC follow the data unless
// set; packed is the data as stored (the data itself for a stored member).
struct MemberSpec {
  std::string name;
  std::string data;
  uint16_t method = 0;
  std::string packed;
  uint16_t flags = 0;
  int64_t crc = -1;
  int64_t size = -1;
  int64_t packed_size = -1;

  MemberSpec(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
  MemberSpec& packed_as(uint16_t m, std::string bytes) {
    method = m;
    packed = std::move(bytes);
    return *this;
  }
  MemberSpec& flags_as(uint16_t f) { flags = f; return *this; }
  MemberSpec& crc_as(uint32_t c) { crc = c; return *this; }
  MemberSpec& size_as(uint32_t s) { size = s; return *this; }
  MemberSpec& packed_size_as(uint32_t s) { packed_size = s; return *this; }
};

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A ZIP archive holding the members in order, then the comment.
inline std::string make_zip(const std::vector<MemberSpec>& members, const std::string& comment = "") {
  std::string zip, dir;
  for (const MemberSpec& m : members) {
    const std::string packed = m.method == 0 && m.packed.empty() ? m.data : m.packed;
    const uint32_t crc = m.crc >= 0 ? static_cast<uint32_t>(m.crc) : tarq::crc32(m.data);
    const uint32_t size = m.size >= 0 ? static_cast<uint32_t>(m.size) : static_cast<uint32_t>(m.data.size());
    const uint32_t psize =
        m.packed_size >= 0 ? static_cast<uint32_t>(m.packed_size) : static_cast<uint32_t>(packed.size());
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    put32(zip, 0x04034B50);
    put16(zip, 20);
    put16(zip, m.flags);
    put16(zip, m.method);
    put32(zip, 0);
    put32(zip, crc);
    put32(zip, psize);
    put32(zip, size);
    put16(zip, static_cast<uint32_t>(m.name.size()));
    put16(zip, 0);
    zip += m.name + packed;

    put32(dir, 0x02014B50);
    put16(dir, 20);
    put16(dir, 20);
    put16(dir, m.flags);
    put16(dir, m.method);
    put32(dir, 0);
    put32(dir, crc);
    put32(dir, psize);
    put32(dir, size);
    put16(dir, static_cast<uint32_t>(m.name.size()));
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put32(dir, 0);
    put32(dir, offset);
    dir += m.name;
  }
  const uint32_t dir_offset = static_cast<uint32_t>(zip.size());
  zip += dir;
  put32(zip, 0x06054B50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(members.size()));
  put16(zip, static_cast<uint32_t>(members.size()));
  put32(zip, static_cast<uint32_t>(dir.size()));
  put32(zip, dir_offset);
  put16(zip, static_cast<uint32_t>(comment.size()));
  return zip + comment;
}

// A fresh folder for one test, removed afterwards.
class ArchiveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tarq-archive-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

}  // namespace tarq::archive_test
