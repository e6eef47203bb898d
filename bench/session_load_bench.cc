// Load generator for telnet sessions: runs the real server (tarq, on a fresh
// board, callers at its Login prompt) and, as the baseline in the same run,
// the echo server (tests/session/echo_server_helper: the same listener and
// session driver with a trivial login step), and measures what one server
// process costs per caller on loopback.
//
//   session_load_bench TARQ ECHO_HELPER [sessions=64] [idle_seconds=60] [churn_seconds=5]
//
// Prints, for each server: resident memory per session, server CPU while
// every session sits idle, key echo round trip (p50/p99) with every session
// typing at once, and connect-negotiate-disconnect churn per second; for the
// echo server also put_text throughput to one loopback reader.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_proc.h"
#include "core/platform/fs.h"
#include "core/platform/process.h"
#include "core/platform/socket.h"

using namespace tarq;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x03\xff\xfd\x1f\xff\xfd\x18";

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Reads from fd into buf until `token` is in it; keeps what follows.
bool read_until(int fd, std::string& buf, const std::string& token, int timeout_ms = 10000) {
  char chunk[65536];
  auto start = Clock::now();
  while (buf.find(token) == std::string::npos) {
    int left = timeout_ms - static_cast<int>(seconds_since(start) * 1000);
    if (left <= 0 || socket_wait_readable(fd, left) != 1) return false;
    long n = socket_receive(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  buf.erase(0, buf.find(token) + token.size());
  return true;
}

// One server under load: how to start it, how a session reaches the point
// where it waits for keys, and which keys echo what.
struct Server {
  std::string name;
  std::string dir;
  ChildProcess process;
  int port = 0;
  pid_t pid = 0;
  bool real = false;  // tarq: answer the cursor query, wait for "Login: "
};

// Starts `command` and waits for the line that gives its port.
bool start_server(Server& s, const std::string& command, const std::string& port_marker) {
  if (process_start(s.process, command, "", true) != 0) return false;
  std::string out;
  auto started = Clock::now();
  while (seconds_since(started) < 30) {
    size_t at = out.find(port_marker);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      s.port = atoi(out.c_str() + at + port_marker.size());
      s.pid = s.process.pid;
      return s.port > 0;
    }
    char b[256];
    long n = process_read(s.process, b, sizeof b);
    if (n < 0) break;
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else out.append(b, static_cast<size_t>(n));
  }
  fprintf(stderr, "%s did not start: %s\n", s.name.c_str(), out.c_str());
  return false;
}

Socket open_session(const Server& server, std::string& buf) {
  Socket s = socket_connect("127.0.0.1", server.port, 5000);
  if (!s.valid()) return s;
  socket_set_nodelay(s.get());
  if (!read_until(s.get(), buf, kOpening)) {
    s.reset();
    return s;
  }
  if (server.real) {
    // An ANSI terminal answers the cursor-position query at once.
    if (!read_until(s.get(), buf, "\033[6n") || socket_send_all(s.get(), "\033[24;80R", 8) != 8 ||
        !read_until(s.get(), buf, "Login: ", 20000)) {
      s.reset();
    }
  } else if (!read_until(s.get(), buf, "session.\r\n")) {
    s.reset();
  }
  return s;
}

// One key and its echo. At tarq's Login prompt a capital letter echoes as
// itself and a backspace as "\b \b"; alternating them keeps the line short.
bool key_round_trip(const Server& server, int fd, std::string& buf, int round) {
  if (!server.real) return socket_send_all(fd, "a", 1) == 1 && read_until(fd, buf, "key=97\r\n");
  if (round % 2 == 0) return socket_send_all(fd, "A", 1) == 1 && read_until(fd, buf, "A");
  return socket_send_all(fd, "\b", 1) == 1 && read_until(fd, buf, "\b \b");
}

bool measure(Server& server, int sessions, int idle_seconds, int churn_seconds) {
  printf("== %s\n", server.name.c_str());
  fflush(stdout);
  const pid_t pid = server.pid;
  const long rss0 = bench::proc_status_kb(pid, "VmRSS");

  // Sessions, all negotiated and waiting for keys.
  std::vector<Socket> socks(static_cast<size_t>(sessions));
  std::vector<std::string> bufs(static_cast<size_t>(sessions));
  for (int i = 0; i < sessions; ++i) {
    socks[i] = open_session(server, bufs[i]);
    if (!socks[i].valid()) {
      fprintf(stderr, "%s: session %d failed\n", server.name.c_str(), i);
      return false;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rss_n = bench::proc_status_kb(pid, "VmRSS");
  printf("resident memory: %ld KiB idle server, %ld KiB with %d sessions, %.1f KiB per session\n", rss0, rss_n,
         sessions, double(rss_n - rss0) / sessions);

  // Idle CPU.
  if (idle_seconds > 0) {
    const long hz = sysconf(_SC_CLK_TCK);
    long t0 = bench::proc_cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    long t1 = bench::proc_cpu_ticks(pid);
    printf("idle CPU with %d sessions over %d s: %.3f%% of one core (%ld ticks at %ld Hz)\n", sessions,
           idle_seconds, 100.0 * double(t1 - t0) / double(hz) / idle_seconds, t1 - t0, hz);
  }

  // Key echo round trip, every session typing at once.
  const int rounds = 200;
  std::vector<std::vector<double>> rtts(static_cast<size_t>(sessions));
  std::atomic<int> failures{0};
  {
    const long cpu0 = bench::proc_cpu_ticks(pid);
    std::vector<std::thread> typers;
    for (int i = 0; i < sessions; ++i) {
      typers.emplace_back([&, i] {
        for (int r = 0; r < rounds; ++r) {
          auto t = Clock::now();
          if (!key_round_trip(server, socks[i].get(), bufs[i], r)) {
            ++failures;
            return;
          }
          rtts[i].push_back(seconds_since(t) * 1e3);
        }
      });
    }
    for (auto& t : typers) t.join();
    const long ticks = bench::proc_cpu_ticks(pid) - cpu0;
    std::vector<double> all;
    for (auto& v : rtts) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
      printf("key echo round trip, %d sessions x %d keys: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%d failed); "
             "server CPU %.1f us per key\n",
             sessions, rounds, all[all.size() / 2], all[all.size() * 99 / 100], all.back(), failures.load(),
             1e6 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / double(all.size()));
    }
  }
  if (failures.load() > 0) {
    fprintf(stderr, "%s: %d sessions stopped echoing keys\n", server.name.c_str(), failures.load());
    return false;
  }

  // put_text throughput to one reader (the echo server's "T" command).
  if (!server.real) {
    auto t = Clock::now();
    std::string& b = bufs[0];
    b.clear();
    socket_send_all(socks[0].get(), "T", 1);
    char chunk[65536];
    size_t total = 0;
    for (;;) {
      if (socket_wait_readable(socks[0].get(), 10000) != 1) break;
      long n = socket_receive(socks[0].get(), chunk, sizeof chunk);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
      b.append(chunk, static_cast<size_t>(n));
      if (b.size() > 16) b.erase(0, b.size() - 16);
      if (b.find("END\r\n") != std::string::npos) break;
    }
    double sec = seconds_since(t);
    printf("put_text throughput: %.1f MB in %.3f s = %.1f MB/s\n", total / 1e6, sec, total / 1e6 / sec);
  }

  socks.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Connect-negotiate-disconnect churn from 4 clients.
  if (churn_seconds > 0) {
    std::atomic<long> done{0};
    std::atomic<long> refused{0};
    auto t = Clock::now();
    std::vector<std::thread> churners;
    for (int k = 0; k < 4; ++k) {
      churners.emplace_back([&] {
        while (seconds_since(t) < churn_seconds) {
          Socket s = socket_connect("127.0.0.1", server.port, 2000);
          std::string buf;
          if (s.valid() && read_until(s.get(), buf, kOpening, 2000)) ++done;
          else ++refused;
        }
      });
    }
    for (auto& c : churners) c.join();
    printf("churn: %.0f connect-negotiate-disconnect per second (%ld in %.1f s, %ld not negotiated)\n",
           done / seconds_since(t), done.load(), seconds_since(t), refused.load());
  }
  return true;
}

void stop(Server& s) {
  if (s.pid > 0) kill(s.pid, SIGTERM);
  process_close(s.process);
  std::string cmd = "rm -rf '" + s.dir + "'";
  (void)system(cmd.c_str());
}

std::string temp_dir() {
  char tmpl[] = "/tmp/tarq-load-XXXXXX";
  return mkdtemp(tmpl);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TARQ ECHO_HELPER [sessions] [idle_seconds] [churn_seconds]\n", argv[0]);
    return 2;
  }
  const std::string tarq = argv[1], helper = argv[2];
  const int sessions = std::clamp(argc > 3 ? atoi(argv[3]) : 64, 1, 64);
  const int idle_seconds = argc > 4 ? atoi(argv[4]) : 60;
  const int churn_seconds = argc > 5 ? atoi(argv[5]) : 5;

  bool ok = true;
  Server real;
  real.name = "tarq (real server, callers at the Login prompt)";
  real.dir = temp_dir();
  real.real = true;
  // Every caller comes from 127.0.0.1: lift the per-address limit.
  {
    FILE* ini = fopen((real.dir + "/TARQ.INI").c_str(), "w");
    if (!ini) return 1;
    fputs("[Telnet]\nMaxPerIP=0\n", ini);
    fclose(ini);
  }
  if (!start_server(real, "exec '" + tarq + "' /DIR '" + real.dir + "' /PORT 0 /NODES 64 /NOWFC", "telnet on port ")) {
    return 1;
  }
  ok = measure(real, sessions, idle_seconds, churn_seconds) && ok;
  stop(real);

  Server echo;
  echo.name = "echo server (same listener and driver, trivial login step)";
  echo.dir = temp_dir();
  if (!start_server(echo, "exec '" + helper + "' '" + echo.dir + "' 64 0 0 0", "PORT ")) return 1;
  ok = measure(echo, sessions, idle_seconds, churn_seconds) && ok;
  stop(echo);
  return ok ? 0 : 1;
}
