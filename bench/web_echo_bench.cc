// Load generator for the web terminal: runs the real server (tarq, on a fresh
// board) with callers at its Login prompt over the WebSocket and, in the same
// run and at the same time, the same number over telnet, all typing at once,
// and measures the key echo round trip of each.
//
//   web_echo_bench TARQ [callers per transport=32] [keys=200]
//
// Prints for each transport: key echo round trip p50/p99/max with every
// caller of both typing, and the server's CPU per key over the whole run.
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
#include "web/websocket_frame.h"

using namespace tarq;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A caller's connection: telnet bytes as they come, or the WebSocket's
// binary messages unwrapped.
struct Line {
  Socket socket;
  bool web = false;
  WsReader frames;  // the server's frames are not masked
  std::string buf;  // what arrived and was not matched yet
};

bool fill(Line& l, int timeout_ms) {
  char chunk[65536];
  if (socket_wait_readable(l.socket.get(), timeout_ms) != 1) return false;
  const long n = socket_receive(l.socket.get(), chunk, sizeof chunk);
  if (n <= 0) return false;
  if (!l.web) {
    l.buf.append(chunk, static_cast<size_t>(n));
    return true;
  }
  ws_feed(l.frames, std::string_view(chunk, static_cast<size_t>(n)));
  WsEvent e;
  while (ws_next(l.frames, e)) {
    if (e.kind == WsEvent::kBinary) l.buf += e.payload;
    if (e.kind == WsEvent::kClose || e.kind == WsEvent::kError) return false;
  }
  return true;
}

// Reads until `token` arrived, answering the cursor-position question on the
// way; keeps what follows the token.
bool read_until(Line& l, const std::string& token, int timeout_ms = 20000) {
  const auto start = Clock::now();
  for (;;) {
    const size_t q = l.buf.find("\033[6n");
    if (q != std::string::npos) {
      l.buf.erase(q, 4);
      const std::string answer = "\033[25;80R";
      const std::string wire = l.web ? ws_client_frame(kWsBinary, answer, 0x1234567) : answer;
      socket_send_all(l.socket.get(), wire.data(), wire.size());
    }
    const size_t at = l.buf.find(token);
    if (at != std::string::npos) {
      l.buf.erase(0, at + token.size());
      return true;
    }
    const int left = timeout_ms - static_cast<int>(seconds_since(start) * 1000);
    if (left <= 0 || !fill(l, left)) return false;
  }
}

bool send_key(Line& l, const std::string& key, uint32_t mask) {
  const std::string wire = l.web ? ws_client_frame(kWsBinary, key, mask) : key;
  return socket_send_all(l.socket.get(), wire.data(), wire.size()) == static_cast<long>(wire.size());
}

bool open_telnet(Line& l, int port) {
  l.socket = socket_connect("127.0.0.1", port, 5000);
  if (!l.socket.valid()) return false;
  socket_set_nodelay(l.socket.get());
  return read_until(l, "Login: ");
}

bool open_web(Line& l, int port) {
  l.web = true;
  l.frames.require_mask = false;
  l.socket = socket_connect("127.0.0.1", port, 5000);
  if (!l.socket.valid()) return false;
  socket_set_nodelay(l.socket.get());
  const std::string request =
      "GET /ws?term=xterm-256color-utf8&cols=80&rows=25 HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (socket_send_all(l.socket.get(), request.data(), request.size()) < 0) return false;
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (socket_wait_readable(l.socket.get(), 5000) != 1 || socket_receive(l.socket.get(), &c, 1) != 1) return false;
    head += c;
  }
  if (head.compare(0, 12, "HTTP/1.1 101") != 0) return false;
  return read_until(l, "Login: ");
}

int free_port() {
  Socket s = listen_tcp(0, "127.0.0.1");
  return s.valid() ? socket_local_port(s.get()) : -1;
}

void report(const char* name, std::vector<double>& all, int callers, int keys) {
  std::sort(all.begin(), all.end());
  if (all.empty()) return;
  printf("%s: key echo round trip, %d callers x %d keys: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", name, callers,
         keys, all[all.size() / 2], all[all.size() * 99 / 100], all.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s TARQ [callers per transport] [keys]\n", argv[0]);
    return 2;
  }
  const std::string tarq = argv[1];
  const int callers = std::clamp(argc > 2 ? atoi(argv[2]) : 32, 1, 32);
  const int keys = std::max(2, argc > 3 ? atoi(argv[3]) : 200);
  signal(SIGPIPE, SIG_IGN);

  char tmpl[] = "/tmp/tarq-webload-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const int web_port = free_port();
  {
    FILE* ini = fopen((dir + "/TARQ.INI").c_str(), "w");
    if (!ini) return 1;
    // Every caller comes from 127.0.0.1: lift the per-address limits.
    fprintf(ini, "[Telnet]\nMaxPerIP=0\n[Web]\nPort=%d\nMaxPerIP=0\n", web_port);
    fclose(ini);
  }
  ChildProcess server;
  if (process_start(server, "exec '" + tarq + "' /DIR '" + dir + "' /PORT 0 /NODES 64 /NOWFC", "", true) != 0) return 1;
  std::string out;
  int telnet_port = 0;
  const auto started = Clock::now();
  while (seconds_since(started) < 30 && (out.find("Web terminal on port") == std::string::npos || !telnet_port)) {
    char b[256];
    const long n = process_read(server, b, sizeof b);
    if (n < 0) break;
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out.append(b, static_cast<size_t>(std::max(0L, n)));
    const size_t at = out.find("telnet on port ");
    if (at != std::string::npos) telnet_port = atoi(out.c_str() + at + 15);
  }
  int status = 1;
  if (out.find("Web terminal on port") == std::string::npos || !telnet_port) {
    fprintf(stderr, "tarq did not start both listeners: %s\n", out.c_str());
  } else {
    std::vector<Line> lines(static_cast<size_t>(2 * callers));
    bool opened = true;
    for (int i = 0; i < 2 * callers && opened; ++i) {
      opened = i % 2 ? open_web(lines[i], web_port) : open_telnet(lines[i], telnet_port);
      if (!opened) fprintf(stderr, "caller %d (%s) did not reach the Login prompt\n", i, i % 2 ? "web" : "telnet");
    }
    if (opened) {
      std::vector<std::vector<double>> rtts(lines.size());
      std::atomic<int> failures{0};
      const long cpu0 = bench::proc_cpu_ticks(server.pid);
      std::vector<std::thread> typers;
      for (size_t i = 0; i < lines.size(); ++i) {
        typers.emplace_back([&, i] {
          // At the Login prompt a capital letter echoes as itself and a
          // backspace as "\b \b"; alternating keeps the line short.
          for (int r = 0; r < keys; ++r) {
            const auto t = Clock::now();
            const bool letter = r % 2 == 0;
            if (!send_key(lines[i], letter ? "A" : "\b", 0x9E3779B9u * (r + 1)) ||
                !read_until(lines[i], letter ? "A" : "\b \b", 10000)) {
              ++failures;
              return;
            }
            rtts[i].push_back(seconds_since(t) * 1e3);
          }
        });
      }
      for (auto& t : typers) t.join();
      const long ticks = bench::proc_cpu_ticks(server.pid) - cpu0;
      std::vector<double> web, telnet;
      for (size_t i = 0; i < lines.size(); ++i) {
        auto& into = i % 2 ? web : telnet;
        into.insert(into.end(), rtts[i].begin(), rtts[i].end());
      }
      report("web (WebSocket)", web, callers, keys);
      report("telnet", telnet, callers, keys);
      printf("server CPU %.1f us per key over both (%d failed)\n",
             1e6 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / double(web.size() + telnet.size()),
             failures.load());
      status = failures.load() == 0 ? 0 : 1;
    }
  }
  kill(server.pid, SIGTERM);
  process_close(server);
  const std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  return status;
}
