// Menu key-to-screen latency: 64 callers move through menus at once, each on
// its own session thread over a loopback telnet socket, as the server runs
// them. Every key jumps to the other menu, which is loaded from its file and
// shown from its screen file before the prompt returns.
//
//   menu_latency_bench [sessions=64] [keys=200]
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "menus/menu_engine.h"
#include "session/context.h"
#include "session/session_driver.h"

using namespace tarq;
using Clock = std::chrono::steady_clock;

namespace {

bool read_until(int fd, std::string& buf, const std::string& token) {
  char chunk[65536];
  while (buf.find(token) == std::string::npos) {
    if (socket_wait_readable(fd, 10000) != 1) return false;
    long n = socket_receive(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  buf.erase(0, buf.find(token) + token.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int sessions = std::clamp(argc > 1 ? atoi(argv[1]) : 64, 1, kMaxChannel);
  const int keys = argc > 2 ? atoi(argv[2]) : 200;
  char tmpl[] = "/tmp/tarq-menubench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  Config conf;
  config_set_defaults(conf);
  conf.Main = conf.Scripts = conf.Text = conf.Data = dir;
  conf.InactivityTimeout = 0;
  config_publish(conf);
  log_set_folder(dir);
  write_file_atomic(dir + "/MAIN.FB", "MAINSCR\r\n\r\nA 1 5 OTHER\r\nG 1 1 cls\r\n");
  write_file_atomic(dir + "/OTHER.FB", "OTHERSCR\r\n\r\nA 1 5 MAIN\r\nG 1 1 cls\r\n");
  std::string screen;
  for (int i = 0; i < 20; ++i) screen += "  (" + std::to_string(i) + ") a menu line of the screen file\r\n";
  write_file_atomic(dir + "/MAINSCR.ASC", screen);
  write_file_atomic(dir + "/OTHERSCR.ASC", screen);

  Socket listener = listen_tcp(0, "127.0.0.1");
  const int port = socket_local_port(listener.get());
  std::vector<Socket> clients, servers;
  std::vector<std::unique_ptr<Context>> contexts;
  std::vector<std::thread> session_threads;
  for (int i = 0; i < sessions; ++i) {
    clients.push_back(socket_connect("127.0.0.1", port, 5000));
    servers.push_back(socket_accept(listener.get(), 5000));
    socket_set_nodelay(clients.back().get());
    socket_set_nodelay(servers.back().get());
    auto c = std::make_unique<Context>();
    context_init(*c, i + 1);
    c->socket = servers.back().get();
    c->telnet.output_binary = 1;
    c->logged_on = 1;
    c->user.handle = "Caller" + std::to_string(i + 1);
    c->user.security_level = 10;
    c->user.daily_minutes = 1000;
    c->times.logon_ms = c->times.last_input_ms = monotonic_ms();
    contexts.push_back(std::move(c));
  }
  for (auto& c : contexts) {
    Context* ctx = c.get();
    session_threads.emplace_back([ctx] { run_hangup_point(*ctx, [](Context& c) { run_menu(c, "MAIN"); }); });
  }
  std::vector<std::vector<double>> times(static_cast<size_t>(sessions));
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < sessions; ++i) {
    callers.emplace_back([&, i] {
      std::string buf;
      int fd = clients[i].get();
      if (!read_until(fd, buf, "Time left")) {
        ++failures;
        return;
      }
      for (int k = 0; k < keys; ++k) {
        auto t = Clock::now();
        if (socket_send_all(fd, "A", 1) != 1 || !read_until(fd, buf, "Time left")) {
          ++failures;
          return;
        }
        times[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
      }
    });
  }
  for (auto& t : callers) t.join();
  for (auto& s : clients) shutdown(s.get(), SHUT_RDWR);
  for (auto& t : session_threads) t.join();
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  if (!all.empty())
    printf("menu key to next prompt, %d sessions x %d keys (menu change each): p50 %.3f ms, p99 %.3f ms, max %.3f ms"
           " (%d failed)\n",
           sessions, keys, all[all.size() / 2], all[all.size() * 99 / 100], all.back(), failures.load());
  for (const DirEntry& e : list_folder(dir)) file_delete(dir + "/" + e.name);
  rmdir(dir.c_str());
  return failures.load() ? 1 : 0;
}
