// DOS doors under DOSBox: the sample DOS door from the menu key to its first
// screen, a DOS door that writes a megabyte to the caller, and the CPU of a
// DOSBox door that waits for a key. The caller is the far end of a loopback
// TCP connection, read by a thread as fast as it can. Needs dosbox and the
// DOS programs assembled into dos/ beside this program.
//
//   dos_door_bench [--flood-kb=N] [--benchmark_filter=...]
//
// Counters: first_screen_ms, from run_door to the door's greeting at the
// caller (DOSBox's start, the link, VEXDOOR.COM and the door); KB/s of the
// flood door's output (timed from its first byte to its last);
// dosbox_cpu_ms_per_s and runner_cpu_ms_per_s while the door waits for a key.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench_line.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/signals.h"
#include "core/platform/socket.h"
#include "doors/door_runner.h"
#include "doors/dos_door.h"
#include "doors/dosbox_door.h"
#include "session/context.h"

namespace {

using namespace tarq;
using Clock = std::chrono::steady_clock;

long g_flood_kb = 1024;

// A channel whose caller is the far end of a loopback connection; what
// reaches the caller is kept.
struct Line : bench::LoopbackLine {
  std::mutex mutex;
  std::string seen;
  std::atomic<long> received{0};
  std::atomic<bool> stop{false};
  std::thread reader;
  Clock::time_point first_byte{}, last_byte{};

  Line() : LoopbackLine("dos-bench") {
    set_dos_door_driver(run_dosbox_door);
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        if (socket_wait_readable(caller.get(), 50) != 1) continue;
        const long n = socket_receive(caller.get(), buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mutex);
        if (received == 0) first_byte = Clock::now();
        last_byte = Clock::now();
        received += n;
        seen.append(buf, static_cast<size_t>(n));
        if (seen.size() > (1u << 16)) seen.erase(0, seen.size() - 4096);
      }
    });
  }
  ~Line() {
    stop = true;
    reader.join();
  }
  void clear() {
    std::lock_guard lock(mutex);
    seen.clear();
    received = 0;
  }
  bool wait_for(const std::string& text, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      {
        std::lock_guard lock(mutex);
        if (seen.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

std::string dos_program(const char* name) { return get_program_dir() + "/dos/" + name; }

// The CPU of the child of this process named dosbox, in ms; -1 when none.
double dosbox_cpu_ms() {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  double ms = -1;
  const long tick = sysconf(_SC_CLK_TCK);
  while (dirent* e = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(dosbox)") == std::string::npos) continue;
    char state;
    long ppid, skip;
    unsigned long utime, stime;
    if (sscanf(stat.c_str() + close + 2, "%c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %lu %lu", &state, &ppid, &skip,
               &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &utime, &stime) != 13)
      continue;
    if (ppid != getpid()) continue;
    ms = static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(tick);
  }
  closedir(proc);
  return ms;
}

double task_cpu_ms(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

void BM_DosDoorFirstScreen(benchmark::State& state) {
  Line line;
  DoorRun run;
  run.io = kDoorDos;
  run.command = dos_program("SAMPDOOR.COM");
  double total_ms = 0;
  for (auto _ : state) {
    line.clear();
    const auto start = Clock::now();
    std::thread channel([&] { run_door(*line.context, run); });
    const bool shown = line.wait_for("minutes left.", 30);
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    socket_send_all(line.caller.get(), "Q\r", 2);
    channel.join();
    if (!shown) {
      state.SkipWithError("the sample door's screen never came");
      break;
    }
  }
  state.counters["first_screen_ms"] = total_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DosDoorFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DosDoorOutputToCaller(benchmark::State& state) {
  Line line;
  DoorRun run;
  run.io = kDoorDos;
  run.command = dos_program("FLOOD.COM") + " " + std::to_string(g_flood_kb);
  double seconds = 0;
  for (auto _ : state) {
    line.clear();
    const int result = run_door(*line.context, run);
    const bool all = line.wait_for("END\r\n", 5);
    std::lock_guard lock(line.mutex);
    seconds += std::chrono::duration<double>(line.last_byte - line.first_byte).count();
    if (result != 0 || !all || line.received < g_flood_kb * 1024) {
      state.SkipWithError("the flood door's output did not all arrive");
      break;
    }
  }
  const double kb = static_cast<double>(g_flood_kb) * static_cast<double>(state.iterations());
  state.counters["KB/s"] = seconds > 0 ? kb / seconds : 0;
  state.counters["KB"] = static_cast<double>(g_flood_kb);
}
BENCHMARK(BM_DosDoorOutputToCaller)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Two seconds in the sample door waiting for a key: DOSBox's CPU and the
// channel thread's.
void BM_DosDoorIdleWaitingForAKey(benchmark::State& state) {
  Line line;
  DoorRun run;
  run.io = kDoorDos;
  run.command = dos_program("SAMPDOOR.COM");
  double dosbox_ms = 0, runner_ms = 0, idle_ms = 0;
  for (auto _ : state) {
    line.clear();
    std::atomic<pid_t> tid{0};
    std::thread channel([&] {
      tid = gettid();
      run_door(*line.context, run);
    });
    const bool shown = line.wait_for("minutes left.", 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the door is in its key loop now
    const double dosbox_start = dosbox_cpu_ms(), runner_start = task_cpu_ms(tid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    dosbox_ms += dosbox_cpu_ms() - dosbox_start;
    runner_ms += task_cpu_ms(tid) - runner_start;
    idle_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    socket_send_all(line.caller.get(), "Q\r", 2);
    channel.join();
    if (!shown || dosbox_start < 0) {
      state.SkipWithError("the sample door did not come up under DOSBox");
      break;
    }
  }
  state.counters["dosbox_cpu_ms_per_s"] = idle_ms > 0 ? dosbox_ms / (idle_ms / 1000) : 0;
  state.counters["runner_cpu_ms_per_s"] = idle_ms > 0 ? runner_ms / (idle_ms / 1000) : 0;
}
BENCHMARK(BM_DosDoorIdleWaitingForAKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // --flood-kb=N: the flood door's size (the smoke run takes a small one).
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--flood-kb=", 11) == 0) g_flood_kb = std::atol(argv[i] + 11);
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
