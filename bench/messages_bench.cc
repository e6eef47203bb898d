// Message base figures on a base of 100,000 messages with 2 KB bodies:
// messages the reader shows per second, one reader move (run it under
// `strace -c -f` with --benchmark_filter=BM_ReaderMove to count its system
// calls), the new-message count for a caller who never read the base, the
// same over 100 bases of 1,000 messages, and 16 callers scanning at once.
//
//   build/messages_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "messages/message_scans.h"
#include "messages/message_view.h"
#include "session/context.h"
#include "session/input.h"
#include "store/record_store.h"

namespace {

constexpr int kBigMessages = 100000;
constexpr int kSmallBases = 100;
constexpr int kSmallMessages = 1000;
constexpr int kBig = 0;  // base index of the big base; the small ones follow
const std::string kBody = [] {
  std::string line(78, 'm');
  std::string body;
  while (body.size() < 2048) body += line + "\r\n";
  return body;
}();

std::string small_name(int i) { return "SMALL" + std::to_string(i); }

void fill(const std::string& store, int count) {
  if (tarq::db_count(store) >= count) return;
  for (int i = 1; i <= count; ++i) {
    tarq::BaseRecord rec;
    rec.title = "message " + std::to_string(i);
    rec.from_name = "Poster";
    rec.from_user = 2;
    rec.to_name = "All";
    tarq::db_append(store, rec, kBody);
  }
}

const std::string& folder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* dir = [] {
    char templ[] = "/tmp/tarq-msgbench-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    tarq::Config c;
    tarq::config_set_defaults(c);
    c.Database = templ;
    c.Data = templ;
    c.Topics = {tarq::TopicGroup{'A', 'M', "Bench"}};
    c.Bases.clear();
    tarq::BaseDef big;
    big.File = "BIG";
    big.Name = "Big";
    c.Bases.push_back(big);
    for (int i = 0; i < kSmallBases; ++i) {
      tarq::BaseDef b;
      b.File = small_name(i);
      b.Name = b.File;
      c.Bases.push_back(b);
    }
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

void build_big() {
  folder();
  fill("BIG", kBigMessages);
}

void build_small() {
  folder();
  for (int i = 0; i < kSmallBases; ++i) fill(small_name(i), kSmallMessages);
}

// A caller whose output goes to a socket that a thread empties.
struct BenchCaller {
  explicit BenchCaller(int user) {
    context = std::make_unique<tarq::Context>();
    tarq::context_init(*context, 9);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    context->socket = fds[0];
    peer = fds[1];
    context->telnet.output_binary = 1;
    context->user.number = user;
    context->user.handle = "Reader" + std::to_string(user);
    context->user.security_level = 10;
    drain = std::thread([this] {
      // Counts the titles that went by ("message N"), carrying the end of
      // one read over to the next so a title cut in two still counts.
      static constexpr std::string_view kTitle = "message ";
      char buf[65536];
      std::string window;
      long n;
      while ((n = read(peer, buf, sizeof buf)) > 0) {
        window.append(buf, static_cast<size_t>(n));
        for (size_t at = window.find(kTitle); at != std::string::npos; at = window.find(kTitle, at + 1)) {
          titles_seen.fetch_add(1, std::memory_order_relaxed);
        }
        window.erase(0, window.size() > kTitle.size() ? window.size() - (kTitle.size() - 1) : 0);
      }
    });
  }
  // Closes the line and waits until everything written has been counted.
  long finish() {
    if (drain.joinable()) {
      shutdown(context->socket, SHUT_WR);
      drain.join();
    }
    return titles_seen.load();
  }
  ~BenchCaller() {
    finish();
    close(context->socket);
    close(peer);
  }
  std::unique_ptr<tarq::Context> context;
  int peer = -1;
  std::atomic<long> titles_seen{0};
  std::thread drain;
};

// Non-stop reading (Z) of the last 1,000 messages.
void BM_ReaderMessagesPerSecond(benchmark::State& state) {
  build_big();
  BenchCaller caller(5);
  constexpr int kShown = 1000;
  for (auto _ : state) {
    tarq::stuff_input(*caller.context, "Z");
    tarq::read_messages(*caller.context, kBig, kBigMessages - kShown, false);
  }
  // Messages kBigMessages - kShown .. kBigMessages: each must have been shown.
  const long shown = caller.finish();
  const long wanted = static_cast<long>(state.iterations()) * (kShown + 1);
  if (shown < wanted) {
    state.SkipWithError(("only " + std::to_string(shown) + " of " + std::to_string(wanted) + " messages shown").c_str());
  }
  state.SetItemsProcessed(shown);
}
BENCHMARK(BM_ReaderMessagesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

// One move of the reader: show a message, count it, move the pointer, then
// Enter past the end.
void BM_ReaderMove(benchmark::State& state) {
  build_big();
  BenchCaller caller(6);
  for (auto _ : state) {
    tarq::stuff_input(*caller.context, "\r");
    tarq::read_messages(*caller.context, kBig, kBigMessages, false);
  }
}
BENCHMARK(BM_ReaderMove)->Unit(benchmark::kMicrosecond);

// A caller who never read the base: every message is new.
void BM_CountNewNeverRead(benchmark::State& state) {
  build_big();
  BenchCaller caller(7);
  for (auto _ : state) benchmark::DoNotOptimize(tarq::count_new_messages(*caller.context, kBig, false));
}
BENCHMARK(BM_CountNewNeverRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountNewHundredBases(benchmark::State& state) {
  build_small();
  BenchCaller caller(8);
  for (auto _ : state)
    for (int i = 1; i <= kSmallBases; ++i)
      benchmark::DoNotOptimize(tarq::count_new_messages(*caller.context, i, false));
}
BENCHMARK(BM_CountNewHundredBases)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16 callers count the big base at once; the time is for all of them.
void BM_SixteenCallersScanning(benchmark::State& state) {
  build_big();
  constexpr int kCallers = 16;
  std::vector<std::unique_ptr<BenchCaller>> callers;
  for (int i = 0; i < kCallers; ++i) callers.push_back(std::make_unique<BenchCaller>(100 + i));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (auto& c : callers)
      threads.emplace_back([&c] { benchmark::DoNotOptimize(tarq::count_new_messages(*c->context, kBig, false)); });
    for (auto& t : threads) t.join();
  }
}
BENCHMARK(BM_SixteenCallersScanning)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
