// Record store figures on 100,000 records with 2 KB bodies: appends per
// second to one store and to a store per thread (1 and 8 threads), db_find and
// db_read latency, db_pack time and the memory it adds, and the longest a
// reader of the packed store, and of another store, waits for its lock while
// a pack runs.
//
//   build/record_store_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "store/record_store.h"

namespace {

constexpr int kRecords = 100000;
const std::string kBody(2048, 'b');

const std::string& folder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* dir = [] {
    char templ[] = "/tmp/tarq-bench-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    tarq::Config c;
    tarq::config_set_defaults(c);
    c.Database = templ;
    tarq::config_publish(c);
    tarq::file_lock_init(templ);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return new std::string(templ);
  }();
  return *dir;
}

// The big store, built once: every tenth record deleted.
void build_store(const char* name) {
  folder();
  if (tarq::db_count(name) >= kRecords) return;
  for (int i = 1; i <= kRecords; ++i) {
    tarq::BaseRecord rec;
    rec.title = "message " + std::to_string(i);
    rec.flags = i % 10 == 0 ? tarq::kRecordDeleted : 0;
    tarq::db_append(name, rec, kBody);
  }
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return -1;
}

void BM_Append(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    tarq::BaseRecord rec;
    rec.title = "appended";
    benchmark::DoNotOptimize(tarq::db_append("APPEND", rec, kBody));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append)->Threads(1)->Threads(8)->UseRealTime()->Iterations(20000);

// Each thread appends to a base of its own: with a lock per store they do
// not queue behind each other.
void BM_AppendOwnBase(benchmark::State& state) {
  folder();
  const std::string name = "OWN" + std::to_string(state.thread_index());
  for (auto _ : state) {
    tarq::BaseRecord rec;
    rec.title = "appended";
    benchmark::DoNotOptimize(tarq::db_append(name, rec, kBody));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendOwnBase)->Threads(1)->Threads(8)->UseRealTime()->Iterations(20000);

void BM_Find(benchmark::State& state) {
  build_store("BIG");
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(tarq::db_find("BIG", rng() % kRecords + 1));
}
BENCHMARK(BM_Find)->Unit(benchmark::kMicrosecond);

void BM_Read(benchmark::State& state) {
  build_store("BIG");
  std::mt19937 rng(2);
  tarq::BaseRecord rec;
  for (auto _ : state) benchmark::DoNotOptimize(tarq::db_read("BIG", static_cast<int>(rng() % kRecords + 1), rec));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

void BM_Body(benchmark::State& state) {
  build_store("BIG");
  std::mt19937 rng(3);
  tarq::BaseRecord rec;
  for (auto _ : state) {
    tarq::db_read("BIG", static_cast<int>(rng() % kRecords + 1), rec);
    benchmark::DoNotOptimize(tarq::db_body("BIG", rec));
  }
}
BENCHMARK(BM_Body)->Unit(benchmark::kMicrosecond);

// A pack of the big store (down to 50,000 live records) while a reader keeps
// taking the lock and reading a record: its longest wait for the lock is the
// longest stretch the pack held it (plus any scheduling delay).
void BM_PackWithReader(benchmark::State& state) {
  build_store("BIG");
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* ext : {".IDX", ".BIN"}) {
      std::filesystem::copy_file(folder() + "/BIG" + ext, folder() + "/PACK" + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(folder() + "/PACK.SEQ");
    std::atomic<bool> done{false};
    std::atomic<int64_t> longest_us{0};
    std::atomic<int64_t> reads{0};
    std::atomic<int64_t> over_10ms{0};
    std::atomic<int64_t> other_longest_us{0};
    // A reader of another base: it never waits for this pack.
    std::thread other([&] {
      tarq::BaseRecord rec;
      while (!done.load()) {
        auto t0 = std::chrono::steady_clock::now();
        tarq::StoreLock lock("BIG");
        int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        tarq::db_read("BIG", 1, rec);
        if (us > other_longest_us.load()) other_longest_us.store(us);
      }
    });
    std::thread reader([&] {
      // Real-time priority when allowed, so that the wait measured is the
      // pack's hold and not this thread's own turn on a busy machine. The
      // short pause between reads keeps it well under the kernel's real-time
      // share (95% of a second by default): a reader that never sleeps is
      // stopped for the rest of each second, and that stop was measured as
      // a ~50 ms wait.
      sched_param param{};
      param.sched_priority = 1;
      pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
      std::mt19937 rng(4);
      tarq::BaseRecord rec;
      while (!done.load()) {
        {
          auto t0 = std::chrono::steady_clock::now();
          tarq::StoreLock lock("PACK");  // the wait for the store's lock alone
          int64_t us =
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
          tarq::db_read("PACK", static_cast<int>(rng() % 1000 + 1), rec);
          if (us > longest_us.load()) longest_us.store(us);
          if (us > 10000) ++over_10ms;
          ++reads;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    std::ofstream("/proc/self/clear_refs") << "5";  // peak RSS starts again from here
    long rss_before = status_kb("VmRSS:");
    state.ResumeTiming();

    int rc = tarq::db_pack("PACK", kRecords / 2);

    state.PauseTiming();
    long peak = status_kb("VmHWM:");
    done = true;
    reader.join();
    other.join();
    if (rc != 0) state.SkipWithError("pack failed");
    state.counters["peak_added_MB"] = static_cast<double>(peak - rss_before) / 1024.0;
    state.counters["reader_longest_wait_ms"] = static_cast<double>(longest_us.load()) / 1000.0;
    state.counters["other_base_longest_wait_ms"] = static_cast<double>(other_longest_us.load()) / 1000.0;
    state.counters["reader_calls"] = static_cast<double>(reads.load());
    state.counters["reader_waits_over_10ms"] = static_cast<double>(over_10ms.load());
    state.counters["records_after"] = tarq::db_count("PACK");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PackWithReader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
