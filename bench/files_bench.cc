// File areas over a 100,000-entry base: one page of a listing (in store
// order and sorted by name), a search of names, titles and long descriptions,
// the new-files scan test, and the duplicate test an upload runs. Each
// measures what the listing engine reads and tests, without the output to a
// caller. The store is written directly (records and bodies) once.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "files/file_entries.h"
#include "files/file_listing.h"
#include "store/base_record.h"
#include "store/store_snapshot.h"

namespace {

using namespace tarq;

constexpr int kEntries = 100000;

struct Fixture {
  std::string dir;
  Fixture() {
    char tmpl[] = "/tmp/tarq-files-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/db");
    std::filesystem::create_directories(dir + "/files");
    Config c;
    config_set_defaults(c);
    c.Database = dir + "/db";
    c.Data = dir;
    c.Topics = {TopicGroup{'F', 'F', "Files"}};
    c.Bases.clear();
    BaseDef b;
    b.File = "BIG";
    b.Name = "Big";
    b.Group = 'F';
    b.Path = dir + "/files";
    c.Bases.push_back(b);
    config_publish(c);
    file_lock_init(dir);
    std::string idx, bin;
    idx.reserve(static_cast<size_t>(kEntries) * kBaseRecordSize);
    const int64_t now = now_seconds();
    for (int i = 0; i < kEntries; ++i) {
      BaseRecord r;
      r.number = static_cast<uint32_t>(i + 1);
      r.file_name = "F" + std::to_string(i) + (i % 2 ? ".ZIP" : ".TXT");
      r.title = "Description of file number " + std::to_string(i) + " in the big area";
      r.from_name = "Uploader";
      r.posted = now - (kEntries - i) * 60;
      r.file_size = static_cast<uint32_t>(i * 37);
      if (i % 4 == 0) {
        std::string body = "A longer description, line one\r\nand line two of entry " + std::to_string(i) + "\r\n";
        r.body_offset = static_cast<uint32_t>(bin.size());
        r.body_length = static_cast<int32_t>(body.size());
        bin += body;
      }
      BaseRecordBytes bytes = encode_base_record(r);
      idx.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    write_file_atomic(dir + "/db/BIG.IDX", idx);
    write_file_atomic(dir + "/db/BIG.BIN", bin);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The first page of 20 entries that a mask lets through.
int first_page(const FileMatch& match, bool alphabetical) {
  StoreSnapshot store("BIG");
  int shown = 0;
  std::vector<BaseRecord> block;
  for (int pos : listing_order(store, alphabetical)) {
    if (store.read(pos, 1, block) != 1) continue;
    if (file_hidden(block[0]) || !match(store, block[0])) continue;
    if (++shown == 20) break;
  }
  return shown;
}

void BM_ListFirstPage(benchmark::State& state) {
  fixture();
  const FileMatch match = mask_match("*.*");
  for (auto _ : state) {
    StoreSnapshot store("BIG");
    int shown = 0;
    store.each([&](int, const BaseRecord& r) { return !file_hidden(r) && match(store, r) && ++shown == 20; });
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_ListFirstPage)->Unit(benchmark::kMillisecond);

void BM_ListFirstPageSorted(benchmark::State& state) {
  fixture();
  const FileMatch match = mask_match("*.*");
  for (auto _ : state) benchmark::DoNotOptimize(first_page(match, true));
}
BENCHMARK(BM_ListFirstPageSorted)->Unit(benchmark::kMillisecond);

// A whole-base scan: what a search with few hits costs, bodies included.
int count_hits(const FileMatch& match) {
  StoreSnapshot store("BIG");
  int hits = 0;
  store.each([&](int, const BaseRecord& r) {
    hits += match(store, r);
    return false;
  });
  return hits;
}

void BM_SearchText(benchmark::State& state) {
  fixture();
  const FileMatch match = text_match("entry 99999");
  for (auto _ : state) benchmark::DoNotOptimize(count_hits(match));
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond);

void BM_SearchMask(benchmark::State& state) {
  fixture();
  const FileMatch match = mask_match("F9999?.*");
  for (auto _ : state) benchmark::DoNotOptimize(count_hits(match));
}
BENCHMARK(BM_SearchMask)->Unit(benchmark::kMillisecond);

void BM_DuplicateTest(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(is_duplicate_file("NOTTHERE.ZIP"));
}
BENCHMARK(BM_DuplicateTest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
