// Inflate throughput against zlib's inflate, side by side, on 12 MB each of
// text, random bytes and highly repetitive data (all packed by zlib at level
// 6); and the listing of a 10,000-member archive against Python's zipfile.
//
//   build/inflate_bench [--benchmark_filter=...]
//
// Compare bytes_per_second of inflate/KIND/ours with inflate/KIND/zlib, and
// the time of listing/ours_walk with listing/python_zipfile.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/inflate.h"
#include "archive/zip_reader.h"
#include "archive/zip_test_listing.h"
#include "core/platform/fs.h"

namespace {

constexpr size_t kDataSize = 12 << 20;

enum Kind { kText, kRandom, kRepetitive };

// Lines of words with a skewed frequency, like message text.
std::string make_text() {
  static const char* const words[] = {
      "the",   "board",   "caller", "message", "file",    "and",     "to",      "of",     "a",
      "in",    "is",      "for",    "upload",  "sysop",   "download", "zmodem", "packet", "network",
      "base",  "reply",   "thread", "door",    "game",    "chat",    "time",    "left",   "today",
      "night", "modem",   "baud",   "archive", "listing", "welcome", "back",    "again",  "question",
      "hello", "everyone", "thanks", "please", "new",     "old",     "version", "update", "system"};
  constexpr size_t n = sizeof words / sizeof words[0];
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string out;
  out.reserve(kDataSize + 64);
  size_t line = 0;
  while (out.size() < kDataSize) {
    double x = u(rng);
    const char* w = words[static_cast<size_t>(x * x * x * n) % n];
    out += w;
    line += std::strlen(w) + 1;
    if (rng() % 17 == 0) {
      out += std::to_string(rng() % 1000);
      out += ' ';
    }
    if (line > 70) {
      out += rng() % 3 ? ".\r\n" : "?\r\n";
      line = 0;
    } else {
      out += ' ';
    }
  }
  out.resize(kDataSize);
  return out;
}

std::string make_random() {
  std::mt19937_64 rng(99);
  std::string out(kDataSize, '\0');
  for (size_t i = 0; i + 8 <= out.size(); i += 8) {
    uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

std::string make_repetitive() {
  std::string out;
  out.reserve(kDataSize + 64);
  for (size_t i = 0; out.size() < kDataSize; ++i) {
    out += "All work and no play makes the sysop a dull boy. ";
    if (i % 1000 == 999) out += "\r\n" + std::string(300, '=') + "\r\n";
  }
  out.resize(kDataSize);
  return out;
}

std::string zlib_deflate(const std::string& in) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, in.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct DataSet {
  std::string plain;
  std::string packed;
};

const DataSet& data_set(Kind kind) {
  static DataSet sets[3];
  DataSet& d = sets[kind];
  if (d.plain.empty()) {
    d.plain = kind == kText ? make_text() : kind == kRandom ? make_random() : make_repetitive();
    d.packed = zlib_deflate(d.plain);
  }
  return d;
}

void BM_InflateOurs(benchmark::State& state) {
  const DataSet& d = data_set(static_cast<Kind>(state.range(0)));
  std::vector<unsigned char> out(d.plain.size());
  for (auto _ : state) {
    int64_t n = tarq::inflate(d.packed, out.data(), out.size());
    if (n != static_cast<int64_t>(d.plain.size())) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), d.plain.data(), out.size()) != 0) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.plain.size()));
  state.counters["ratio"] = static_cast<double>(d.packed.size()) / d.plain.size();
}

void BM_InflateZlib(benchmark::State& state) {
  const DataSet& d = data_set(static_cast<Kind>(state.range(0)));
  std::vector<unsigned char> out(d.plain.size());
  for (auto _ : state) {
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.packed.data()));
    s.avail_in = static_cast<uInt>(d.packed.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.plain.size()));
}

// Registered in pairs so the two rows of one kind print together.
void register_inflate() {
  const char* names[] = {"text", "random", "repetitive"};
  for (int k = 0; k < 3; ++k) {
    benchmark::RegisterBenchmark((std::string("inflate/") + names[k] + "/ours").c_str(), BM_InflateOurs)
        ->Arg(k)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("inflate/") + names[k] + "/zlib").c_str(), BM_InflateZlib)
        ->Arg(k)->Unit(benchmark::kMillisecond);
  }
}

// --- Listing ------------------------------------------------------------------

constexpr int kMembers = 10000;

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A 10,000-member archive of small stored files, written once to /tmp.
const std::string& listing_archive() {
  static const std::string* path = [] {
    std::string zip, dir;
    for (int i = 0; i < kMembers; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FILES/UPLOAD%05d.TXT", i);
      std::string data = "A file of the board, number " + std::to_string(i) + ".\r\n";
      uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                   static_cast<uInt>(data.size())));
      uint32_t offset = static_cast<uint32_t>(zip.size());
      put32(zip, 0x04034B50); put16(zip, 10); put16(zip, 0); put16(zip, 0); put32(zip, 0);
      put32(zip, crc); put32(zip, data.size()); put32(zip, data.size());
      put16(zip, std::strlen(name)); put16(zip, 0);
      zip += name + data;
      put32(dir, 0x02014B50); put16(dir, 20); put16(dir, 10); put16(dir, 0); put16(dir, 0);
      put32(dir, 0); put32(dir, crc); put32(dir, data.size()); put32(dir, data.size());
      put16(dir, std::strlen(name)); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0);
      put32(dir, 0); put32(dir, offset);
      dir += name;
    }
    uint32_t dir_offset = static_cast<uint32_t>(zip.size());
    zip += dir;
    put32(zip, 0x06054B50); put16(zip, 0); put16(zip, 0); put16(zip, kMembers); put16(zip, kMembers);
    put32(zip, dir.size()); put32(zip, dir_offset); put16(zip, 0);
    char templ[] = "/tmp/tarq-listing-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    auto* p = new std::string(std::string(templ) + "/MANY.ZIP");
    if (tarq::write_file_atomic(*p, zip) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(listing_archive()).parent_path(), ec);
    });
    return p;
  }();
  return *path;
}

void BM_ListingOursWalk(benchmark::State& state) {
  const std::string& path = listing_archive();
  for (auto _ : state) {
    int members = 0;
    tarq::zip_walk(path, [&](const tarq::ZipMember& m, std::string_view) {
      members += !m.name.empty();
      return false;
    });
    if (members != kMembers) state.SkipWithError("the walk missed members");
  }
}

// The full test listing: every member unpacked and its CRC checked.
void BM_ListingOursTest(benchmark::State& state) {
  const std::string& path = listing_archive();
  for (auto _ : state) {
    int ok = 0;
    tarq::zip_test_listing(path, [&](const tarq::ZipTestLine& line) {
      ok += line.text.ends_with("  OK\n");
      return true;
    });
    if (ok != kMembers) state.SkipWithError("not every member tested OK");
  }
}

// Python's zipfile reading the same archive's directory (ZipFile(path) and
// infolist()), timed inside Python, best of five runs; reported as manual time.
void BM_ListingPython(benchmark::State& state) {
  static double seconds = [] {
    std::string cmd =
        "/usr/bin/python3 -c \"import timeit, zipfile, sys; p = sys.argv[1]; "
        "print(min(timeit.repeat(lambda: len(zipfile.ZipFile(p).infolist()), number=5, repeat=5)) / 5)\" " +
        listing_archive();
    FILE* f = popen(cmd.c_str(), "r");
    double s = -1;
    if (f) {
      if (std::fscanf(f, "%lf", &s) != 1) s = -1;
      pclose(f);
    }
    return s;
  }();
  if (seconds <= 0) {
    state.SkipWithError("python3 did not run");
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
}

}  // namespace

int main(int argc, char** argv) {
  register_inflate();
  benchmark::RegisterBenchmark("listing/ours_walk", BM_ListingOursWalk)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("listing/ours_test_listing", BM_ListingOursTest)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("listing/python_zipfile", BM_ListingPython)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
