// find_user and load_user over a USERS.DAT of 100,000 users (the name index
// is built by the first lookup, outside the timed loops), a rename seen by
// the next lookup, and the password check.
//
//   build/users_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/util/strings.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace {

using namespace tarq;

constexpr int kUsers = 100000;

bool make_board(const std::string& dir) {
  Config c;
  config_set_defaults(c);
  c.Data = dir;
  config_publish(c);
  file_lock_init(dir);
  UserRecord r;
  new_user_defaults(r);
  // Written in one go: a board that grew to this size over years.
  std::ofstream out(dir + "/USERS.DAT", std::ios::binary);
  for (int n = 1; n <= kUsers; ++n) {
    r.number = n;
    r.handle = format("User%06d", n);
    r.real_name = format("Real Name %06d", n);
    UserRecordBytes bytes = encode_user(r);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  return out.good() && user_count() == kUsers && find_user("user000001") == 1;
}

void find(benchmark::State& state, const std::string& text, int expect) {
  for (auto _ : state) {
    int n = find_user(text);
    if (n != expect) state.SkipWithError("wrong user");
    benchmark::DoNotOptimize(n);
  }
}

void BM_FindFirstHandle(benchmark::State& s) { find(s, "user000001", 1); }
void BM_FindLastHandle(benchmark::State& s) { find(s, "USER100000", kUsers); }
void BM_FindLastRealName(benchmark::State& s) { find(s, "real name 100000", kUsers); }
void BM_FindMissing(benchmark::State& s) { find(s, "Nobody", 0); }
void BM_FindNumber(benchmark::State& s) { find(s, "5000", 5000); }

// A handle changed and changed back by this process between lookups: the
// index follows the writes without reading the file again.
void BM_RenameThenFind(benchmark::State& state) {
  UserRecord r;
  if (load_user(kUsers / 2, r) != 0) state.SkipWithError("load failed");
  const std::string original = r.handle;
  bool renamed = false;
  for (auto _ : state) {
    renamed = !renamed;
    r.handle = renamed ? "Renamed Now" : original;
    save_user(r);
    if (find_user(r.handle) != kUsers / 2) state.SkipWithError("wrong user");
  }
  r.handle = original;
  save_user(r);
}

void BM_LoadUser(benchmark::State& state) {
  UserRecord r;
  int n = 1;
  for (auto _ : state) {
    if (load_user(n, r) != 0) state.SkipWithError("load failed");
    n = n % kUsers + 1;
  }
}

// The cost a login pays for the password hash.
void BM_CheckPassword(benchmark::State& state) {
  UserRecord r;
  if (!set_password(r, "tulip7")) state.SkipWithError("hashing failed");
  for (auto _ : state) benchmark::DoNotOptimize(check_password(r, "TULIP7"));
}

BENCHMARK(BM_FindFirstHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastRealName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMissing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenameThenFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPassword)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "tarq-users-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  int rc = 1;
  if (make_board(dir)) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rc = 0;
  } else {
    std::fprintf(stderr, "could not write %d users into %s\n", kUsers, dir.c_str());
  }
  std::filesystem::remove_all(dir);
  return rc;
}
