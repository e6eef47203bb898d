// The door runner's standard-I/O relay: a door that prints 10 MB to a caller
// (lines of 70 characters, so every LF is folded to CR LF on the way), and a
// caller sitting in a door that waits for a key. The caller is the far end of
// a loopback TCP connection, read by a thread as fast as it can.
//
//   door_bench [--benchmark_min_time=...]
//
// Counters: MB/s of the door's output reaching the caller; runner_ms_per_MB,
// the CPU of the channel's thread (the relay, with the door's start) per MB;
// idle_cpu_ms_per_s, the CPU of the channel's thread per second while the
// door waits for a key (the goal: near zero).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_line.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/signals.h"
#include "core/platform/socket.h"
#include "doors/door_runner.h"
#include "session/context.h"

namespace {

using namespace tarq;
using Clock = std::chrono::steady_clock;

constexpr long kDoorBytes = 10L * 1024 * 1024;

double thread_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A channel whose caller is the far end of a loopback connection.
struct Line : bench::LoopbackLine {
  Line() : LoopbackLine("door-bench") {}
};

// Reads everything that reaches the caller until `stop`; counts the bytes.
std::thread drain(int fd, std::atomic<long>& received, std::atomic<bool>& stop) {
  return std::thread([fd, &received, &stop] {
    char buf[65536];
    while (!stop) {
      if (socket_wait_readable(fd, 50) != 1) continue;
      const long n = socket_receive(fd, buf, sizeof buf);
      if (n <= 0) break;
      received += n;
    }
  });
}

void BM_StdioDoorOutputToCaller(benchmark::State& state) {
  Line line;
  std::atomic<long> received{0};
  std::atomic<bool> stop{false};
  std::thread reader = drain(line.caller.get(), received, stop);
  DoorRun run;
  run.io = kDoorStdio;
  run.command = "yes 0123456789012345678901234567890123456789012345678901234567890123456789 | head -c " +
                std::to_string(kDoorBytes);
  double seconds = 0, cpu_ms = 0;
  for (auto _ : state) {
    const long before = received;
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    const int result = run_door(*line.context, run);
    cpu_ms += thread_cpu_ms() - cpu_start;
    // The door's bytes, plus a CR per line, have all reached the caller.
    const long expected = kDoorBytes + kDoorBytes / 71;
    while (received - before < expected && Clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (result != 0 || received - before < expected) {
      state.SkipWithError("the door's output did not all arrive");
      break;
    }
  }
  stop = true;
  reader.join();
  const double mb = static_cast<double>(kDoorBytes) * static_cast<double>(state.iterations()) / (1024 * 1024);
  state.counters["MB/s"] = seconds > 0 ? mb / seconds : 0;
  state.counters["runner_ms_per_MB"] = mb > 0 ? cpu_ms / mb : 0;
}
BENCHMARK(BM_StdioDoorOutputToCaller)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time a thread of this process has run, from the scheduler's account.
double task_cpu_ms(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

// A second in a door that waits for a key, measured on the channel's thread
// from the moment the door's prompt reached the caller; the key then ends it.
void BM_IdleInADoorWaitingForAKey(benchmark::State& state) {
  Line line;
  std::atomic<long> received{0};
  std::atomic<bool> stop{false};
  std::thread reader = drain(line.caller.get(), received, stop);
  DoorRun run;
  run.io = kDoorStdio;
  run.command = "echo waiting; read key";
  double idle_ms = 0, cpu_ms = 0, start_ms = 0;
  for (auto _ : state) {
    std::atomic<pid_t> tid{0};
    const long before = received;
    std::thread channel([&] {
      tid = gettid();
      run_door(*line.context, run);
    });
    while (received == before || tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the relay is in its wait now
    const double cpu_start = task_cpu_ms(tid);
    start_ms += cpu_start;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu_ms += task_cpu_ms(tid) - cpu_start;
    idle_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    socket_send_all(line.caller.get(), "\r", 1);
    channel.join();
  }
  stop = true;
  reader.join();
  state.counters["idle_cpu_ms_per_s"] = idle_ms > 0 ? cpu_ms / (idle_ms / 1000) : 0;
  // What the channel's thread spent before the idle second (the door's
  // start), to show the account is read at all.
  state.counters["start_cpu_ms"] = start_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleInADoorWaitingForAKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
