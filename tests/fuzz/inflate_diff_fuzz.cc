// Our inflate against zlib, both ways:
// - the input (after four setting bytes) is packed by zlib's deflate at the
//   level, strategy, window, memory level and flush pattern those bytes
//   choose, and our inflate must give the input back exactly;
// - the input taken as a raw deflate stream: whatever zlib decodes whole, ours
//   must decode to the same bytes (ours accepts a little more: unchecked
//   stored lengths, incomplete codes; never less).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/inflate.h"

namespace {

std::string zlib_deflate(std::string_view in, int level, int strategy, int window, int mem_level,
                         unsigned flush_every) {
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, -window, mem_level, strategy) != Z_OK) std::abort();
  std::string out;
  size_t at = 0;
  unsigned char buf[16384];
  for (;;) {
    size_t chunk = flush_every == 0 ? in.size() - at : std::min<size_t>(flush_every, in.size() - at);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + at));
    s.avail_in = static_cast<uInt>(chunk);
    at += chunk;
    const bool last = at == in.size();
    const int flush = last ? Z_FINISH : (at / flush_every) % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH;
    int rc;
    do {
      s.next_out = buf;
      s.avail_out = sizeof buf;
      rc = deflate(&s, flush);
      out.append(reinterpret_cast<char*>(buf), sizeof buf - s.avail_out);
    } while (s.avail_out == 0 || (last && rc != Z_STREAM_END));
    if (last) break;
  }
  deflateEnd(&s);
  return out;
}

void round_trip(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const int level = data[0] % 10;
  const int strategy = data[1] % 5;  // default, filtered, huffman only, RLE, fixed
  const int window = 9 + data[2] % 7;
  const int mem_level = 1 + (data[2] >> 4) % 9;
  const unsigned flush_every = data[3] < 200 ? 0 : 1u + (data[3] - 200u) * 37u;
  std::string_view in(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::string packed = zlib_deflate(in, level, strategy, window, mem_level, flush_every);
  std::vector<unsigned char> out(in.size() + 1);
  int64_t n = tarq::inflate(packed, out.data(), out.size());
  if (n != static_cast<int64_t>(in.size())) std::abort();
  if (!in.empty() && std::memcmp(out.data(), in.data(), in.size()) != 0) std::abort();
}

void same_as_zlib(const uint8_t* data, size_t size) {
  constexpr size_t kCapacity = 1 << 18;
  std::vector<unsigned char> theirs(kCapacity), ours(kCapacity);
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) std::abort();
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = theirs.data();
  s.avail_out = kCapacity;
  const int rc = inflate(&s, Z_FINISH);
  const size_t produced = kCapacity - s.avail_out;
  inflateEnd(&s);
  if (rc != Z_STREAM_END) return;
  int64_t n = tarq::inflate(std::string_view(reinterpret_cast<const char*>(data), size), ours.data(), kCapacity);
  if (n != static_cast<int64_t>(produced)) std::abort();
  if (produced > 0 && std::memcmp(ours.data(), theirs.data(), produced) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 0x80) same_as_zlib(data + 1, size - 1);
  else round_trip(data + 1, size - 1);
  return 0;
}
