// Load generator for the telnet sessions: starts the echo server
// (tests/session/echo_server_helper), opens real TCP connections to it on
// loopback and measures what one server process costs per caller.
//
//   session_load_bench ECHO_HELPER [sessions=64] [idle_seconds=60] [churn_seconds=5]
//
// Prints: resident memory per session, server CPU while every session sits
// idle, key echo round trip (p50/p99) with every session typing at once,
// put_text throughput to one loopback reader, and connect-negotiate-
// disconnect churn per second.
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

long proc_field_kb(pid_t pid, const std::string& key) {
  auto text = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  if (!text) return -1;
  size_t at = text->find(key + ":");
  if (at == std::string::npos) return -1;
  return atol(text->c_str() + at + key.size() + 1);
}

// utime + stime in clock ticks.
long proc_cpu_ticks(pid_t pid) {
  auto text = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return -1;
  size_t close = text->rfind(')');
  std::vector<std::string> fields;
  std::string cur;
  for (size_t i = close + 2; i < text->size(); ++i) {
    if ((*text)[i] == ' ') {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur += (*text)[i];
    }
  }
  // Fields after the name start at field 3 (state); utime is 14, stime 15.
  return atol(fields[11].c_str()) + atol(fields[12].c_str());
}

Socket open_session(int port, std::string& buf) {
  Socket s = socket_connect("127.0.0.1", port, 5000);
  if (!s.valid()) return s;
  socket_set_nodelay(s.get());
  if (!read_until(s.get(), buf, kOpening) || !read_until(s.get(), buf, "session.\r\n")) s.reset();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s ECHO_HELPER [sessions] [idle_seconds] [churn_seconds]\n", argv[0]);
    return 2;
  }
  const std::string helper = argv[1];
  const int sessions = std::clamp(argc > 2 ? atoi(argv[2]) : 64, 1, 64);
  const int idle_seconds = argc > 3 ? atoi(argv[3]) : 60;
  const int churn_seconds = argc > 4 ? atoi(argv[4]) : 5;

  char tmpl[] = "/tmp/tarq-load-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  ChildProcess server;
  if (process_start(server, "exec '" + helper + "' '" + dir + "' 64 0 0 0", "", true) != 0) {
    fprintf(stderr, "cannot start %s\n", helper.c_str());
    return 1;
  }
  std::string out;
  auto started = Clock::now();
  while (out.find('\n') == std::string::npos && seconds_since(started) < 10) {
    char b[256];
    long n = process_read(server, b, sizeof b);
    if (n < 0) break;
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else out.append(b, static_cast<size_t>(n));
  }
  if (out.rfind("PORT ", 0) != 0) {
    fprintf(stderr, "echo server did not start: %s\n", out.c_str());
    return 1;
  }
  const int port = atoi(out.c_str() + 5);
  const pid_t pid = server.pid;
  const long rss0 = proc_field_kb(pid, "VmRSS");

  // Sessions, all negotiated.
  std::vector<Socket> socks(static_cast<size_t>(sessions));
  std::vector<std::string> bufs(static_cast<size_t>(sessions));
  for (int i = 0; i < sessions; ++i) {
    socks[i] = open_session(port, bufs[i]);
    if (!socks[i].valid()) {
      fprintf(stderr, "session %d failed\n", i);
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rss_n = proc_field_kb(pid, "VmRSS");
  printf("resident memory: %ld KiB idle server, %ld KiB with %d sessions, %.1f KiB per session\n", rss0, rss_n,
         sessions, double(rss_n - rss0) / sessions);

  // Idle CPU.
  if (idle_seconds > 0) {
    const long hz = sysconf(_SC_CLK_TCK);
    long t0 = proc_cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    long t1 = proc_cpu_ticks(pid);
    printf("idle CPU with %d sessions over %d s: %.3f%% of one core (%ld ticks at %ld Hz)\n", sessions,
           idle_seconds, 100.0 * double(t1 - t0) / double(hz) / idle_seconds, t1 - t0, hz);
  }

  // Key echo round trip, every session typing at once.
  const int rounds = 200;
  std::vector<std::vector<double>> rtts(static_cast<size_t>(sessions));
  std::atomic<int> failures{0};
  {
    std::vector<std::thread> typers;
    for (int i = 0; i < sessions; ++i) {
      typers.emplace_back([&, i] {
        for (int r = 0; r < rounds; ++r) {
          auto t = Clock::now();
          if (socket_send_all(socks[i].get(), "a", 1) != 1 || !read_until(socks[i].get(), bufs[i], "key=97\r\n")) {
            ++failures;
            return;
          }
          rtts[i].push_back(seconds_since(t) * 1e3);
        }
      });
    }
    for (auto& t : typers) t.join();
  }
  std::vector<double> all;
  for (auto& v : rtts) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    printf("key echo round trip, %d sessions x %d keys: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%d failed)\n",
           sessions, rounds, all[all.size() / 2], all[all.size() * 99 / 100], all.back(), failures.load());
  }

  // put_text throughput to one reader.
  {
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
    double s = seconds_since(t);
    printf("put_text throughput: %.1f MB in %.3f s = %.1f MB/s\n", total / 1e6, s, total / 1e6 / s);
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
          Socket s = socket_connect("127.0.0.1", port, 2000);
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

  kill(pid, SIGTERM);
  process_close(server);
  std::string cmd = "rm -rf '" + dir + "'";
  (void)system(cmd.c_str());
  return 0;
}
