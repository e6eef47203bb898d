// What one key costs the server, beside the least a server can spend on it.
// Starts three servers and puts the same load on each, in turns, in one run:
//   - the real listener and session driver (tests/session/echo_server_helper,
//     one thread per session, get_key and put_text per key);
//   - a one-thread epoll echo server (forked from this program), which reads
//     each key and sends the same reply;
//   - a thread-per-connection echo server (forked too): each connection's
//     thread waits in poll on its socket and an eventfd, as a session does,
//     then reads and replies. It is the least a thread per caller costs, so
//     it tells the cost of the design from the cost of the session's work.
// The load: `sessions` connections on loopback per server, driven by one
// epoll thread here, in two forms: callers typing (each session sends a key
// every 50 ms, `typed_keys` per session) and keys back to back (one key in
// flight per session, the next sent when its reply came, `burst_keys` per
// session). Per server and load it prints the CPU per key summed over all the
// server's threads (from /proc/PID/task/*/schedstat, in nanoseconds) and the
// context switches per key, then the ratios real/epoll (the goal: at most
// 1.3) and real/thread-per-connection.
//
//   key_cpu_bench ECHO_HELPER [sessions=64] [typed_keys=200] [burst_keys=2000] [rounds=3]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/fs.h"
#include "core/platform/process.h"
#include "core/platform/socket.h"

using namespace tarq;
using Clock = std::chrono::steady_clock;

namespace {

// What the echo session sends first: the telnet opening, then its welcome.
const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x03\xff\xfd\x1f\xff\xfd\x18";
const std::string kWelcomeEnd = "session.\r\n";

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- the one-thread epoll echo server -------------------------------------

// Sends "key=N\r\n" for every byte of buf that is not part of a telnet
// command; iac_left carries a command's unread bytes from one read to the next.
void reply_to_keys(int fd, const unsigned char* buf, ssize_t got, int& iac_left) {
  char out[4096];
  size_t len = 0;
  for (ssize_t k = 0; k < got; ++k) {
    if (iac_left > 0) {
      --iac_left;
      continue;
    }
    if (buf[k] == 255) {
      iac_left = 2;
      continue;
    }
    if (len + 16 < sizeof out) len += static_cast<size_t>(snprintf(out + len, 16, "key=%d\r\n", buf[k]));
  }
  if (len > 0) (void)!send(fd, out, len, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string welcome() { return kOpening + "Welcome to the echo " + kWelcomeEnd; }

volatile sig_atomic_t g_epoll_stop = 0;
extern "C" void on_epoll_stop(int) { g_epoll_stop = 1; }

// Serves until SIGTERM: per connection the opening and a welcome line, then
// "key=N\r\n" for every byte that is not part of a telnet command.
[[noreturn]] void epoll_echo_server(int listener) {
  signal(SIGTERM, on_epoll_stop);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  std::vector<int> iac_left(65536, 0);  // bytes of a telnet command still to skip, per fd
  const std::string hello = welcome();
  epoll_event ready[256];
  while (!g_epoll_stop) {
    int n = epoll_wait(ep, ready, 256, 200);
    for (int i = 0; i < n; ++i) {
      int fd = ready[i].data.fd;
      if (fd == listener) {
        for (;;) {
          int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (s < 0) break;
          if (static_cast<size_t>(s) >= iac_left.size()) {
            close(s);
            continue;
          }
          socket_set_nodelay(s);
          iac_left[s] = 0;
          (void)!send(s, hello.data(), hello.size(), MSG_NOSIGNAL);
          epoll_event e{};
          e.events = EPOLLIN;
          e.data.fd = s;
          epoll_ctl(ep, EPOLL_CTL_ADD, s, &e);
        }
        continue;
      }
      unsigned char buf[1024];
      ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (got < 0 && errno == EAGAIN) continue;
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        continue;
      }
      reply_to_keys(fd, buf, got, iac_left[fd]);
    }
  }
  _exit(0);
}

// ---- the thread-per-connection echo server -------------------------------

// One connection's thread: the wait a session makes (its socket and a wake-up
// descriptor nobody signals), one read, one reply.
void serve_connection(int s, int wake) {
  int iac_left = 0;
  for (;;) {
    pollfd p[2] = {{s, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    unsigned char buf[1024];
    ssize_t got = recv(s, buf, sizeof buf, 0);
    if (got <= 0) break;
    reply_to_keys(s, buf, got, iac_left);
  }
  close(s);
  close(wake);
}

// Serves until killed: a thread per connection, each with its own eventfd.
[[noreturn]] void threaded_echo_server(int listener) {
  const std::string hello = welcome();
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
      close(s);
      continue;
    }
    socket_set_nodelay(s);
    (void)!send(s, hello.data(), hello.size(), MSG_NOSIGNAL);
    std::thread(serve_connection, s, wake).detach();
  }
}

// ---- measuring a server ---------------------------------------------------

struct Usage {
  double cpu_ns = 0;
  long switches = 0;
};

// CPU time and context switches of every thread of `pid` now.
Usage usage_of(pid_t pid) {
  Usage u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const DirEntry& e : list_folder(tasks)) {
    if (auto s = read_whole_file(tasks + "/" + e.name + "/schedstat")) u.cpu_ns += atof(s->c_str());
    if (auto st = read_whole_file(tasks + "/" + e.name + "/status")) {
      for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
        size_t at = st->find(key);
        if (at != std::string::npos) u.switches += atol(st->c_str() + at + strlen(key));
      }
    }
  }
  return u;
}

bool read_until(int fd, std::string& buf, const std::string& token) {
  char chunk[4096];
  auto start = Clock::now();
  while (buf.find(token) == std::string::npos) {
    if (seconds_since(start) > 10 || socket_wait_readable(fd, 1000) < 0) return false;
    long n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n > 0) buf.append(chunk, static_cast<size_t>(n));
  }
  buf.erase(0, buf.find(token) + token.size());
  return true;
}

// One server's connections and what the keys sent to it cost so far.
struct Load {
  const char* name = "";
  pid_t pid = -1;
  std::vector<Socket> socks;
  std::vector<std::string> pending;
  double cpu_ns = 0;
  long switches = 0;
  long keys = 0;
  double seconds = 0;
};

bool open_sessions(Load& load, int port, int sessions) {
  for (int i = 0; i < sessions; ++i) {
    Socket s = socket_connect("127.0.0.1", port, 5000);
    std::string buf;
    if (!s.valid()) return false;
    socket_set_nodelay(s.get());
    if (!read_until(s.get(), buf, kOpening) || !read_until(s.get(), buf, kWelcomeEnd)) return false;
    load.socks.push_back(std::move(s));
    load.pending.push_back(buf);
  }
  return true;
}

// Drives `keys_per_session` keys through each session and adds what the
// server spent on them. interval_ms 0: one key in flight per session, the
// next sent as soon as the reply came (the server is never idle). Otherwise
// each session types one key every interval_ms, the sessions spread evenly
// over the interval (callers typing: the server waits between keys).
bool run_slice(Load& load, int keys_per_session, int interval_ms) {
  const std::string reply = "key=97\r\n";
  const int sessions = static_cast<int>(load.socks.size());
  int ep = epoll_create1(EPOLL_CLOEXEC);
  std::vector<int> unsent(static_cast<size_t>(sessions), keys_per_session);
  std::vector<int> unanswered(static_cast<size_t>(sessions), keys_per_session);
  std::vector<Clock::time_point> next_send(static_cast<size_t>(sessions));
  for (int i = 0; i < sessions; ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, load.socks[i].get(), &e);
  }
  const Usage before = usage_of(load.pid);
  const auto start = Clock::now();
  const auto interval = std::chrono::microseconds(int64_t{interval_ms} * 1000);
  for (int i = 0; i < sessions; ++i) next_send[i] = start + interval * i / sessions;
  auto send_key = [&](int i) {
    (void)!send(load.socks[i].get(), "a", 1, MSG_NOSIGNAL);
    --unsent[i];
    next_send[i] += interval;
  };
  if (interval_ms == 0) {
    for (int i = 0; i < sessions; ++i) send_key(i);
  }
  int active = sessions;
  epoll_event ready[256];
  bool ok = true;
  while (active > 0 && ok) {
    int wait_ms = 10000;
    if (interval_ms > 0) {
      const auto now = Clock::now();
      for (int i = 0; i < sessions; ++i) {
        if (unsent[i] > 0 && next_send[i] <= now) send_key(i);
      }
      auto soonest = now + std::chrono::seconds(10);
      for (int i = 0; i < sessions; ++i)
        if (unsent[i] > 0) soonest = std::min(soonest, next_send[i]);
      // Rounded up: a wait cut to 0 ms before a key due in under a
      // millisecond would spin this thread, and its spinning would take a
      // core from the servers being measured.
      const int64_t left_us = std::chrono::duration_cast<std::chrono::microseconds>(soonest - now).count();
      wait_ms = static_cast<int>(std::max<int64_t>(0, (left_us + 999) / 1000));
    }
    int n = epoll_wait(ep, ready, 256, wait_ms);
    if (n < 0 || (n == 0 && wait_ms >= 10000)) {
      ok = false;
      break;
    }
    for (int k = 0; k < n && ok; ++k) {
      const int i = static_cast<int>(ready[k].data.u32);
      char chunk[4096];
      long got = recv(load.socks[i].get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) {
        ok = got < 0 && errno == EAGAIN;
        continue;
      }
      std::string& p = load.pending[static_cast<size_t>(i)];
      p.append(chunk, static_cast<size_t>(got));
      size_t at;
      while ((at = p.find(reply)) != std::string::npos) {
        p.erase(0, at + reply.size());
        if (--unanswered[i] == 0) --active;
        if (interval_ms == 0 && unsent[i] > 0) send_key(i);
      }
    }
  }
  load.seconds += seconds_since(start);
  const Usage after = usage_of(load.pid);
  close(ep);
  load.keys += static_cast<long>(sessions) * keys_per_session;
  load.cpu_ns += after.cpu_ns - before.cpu_ns;
  load.switches += after.switches - before.switches;
  return ok;
}

double per_key(double total, const Load& load) { return load.keys ? total / static_cast<double>(load.keys) : 0; }

void print(const Load& l) {
  printf("  %-24s %7.2f us CPU per key  %5.2f context switches per key  (%ld keys, %.2f s)\n", l.name,
         per_key(l.cpu_ns, l) / 1000.0, per_key(static_cast<double>(l.switches), l), l.keys, l.seconds);
}

}  // namespace

// A forked reference server and the port it listens on.
struct Reference {
  pid_t pid = -1;
  int port = 0;
};

// Forks `serve` on a new loopback listener; before this program starts any
// thread, so the child has only its own.
Reference fork_reference(void (*serve)(int listener)) {
  Reference r;
  Socket listener = listen_tcp(0, "127.0.0.1");
  if (!listener.valid()) return r;
  r.port = socket_local_port(listener.get());
  r.pid = fork();
  if (r.pid == 0) serve(listener.get());
  return r;
}

void stop_reference(const Reference& r) {
  if (r.pid <= 0) return;
  kill(r.pid, SIGTERM);
  waitpid(r.pid, nullptr, 0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s ECHO_HELPER [sessions] [typed_keys] [burst_keys] [rounds]\n", argv[0]);
    return 2;
  }
  const std::string helper = argv[1];
  const int sessions = std::clamp(argc > 2 ? atoi(argv[2]) : 64, 1, 64);
  const int typed = std::max(0, argc > 3 ? atoi(argv[3]) : 200);
  const int burst = std::max(0, argc > 4 ? atoi(argv[4]) : 2000);
  const int rounds = std::max(1, argc > 5 ? atoi(argv[5]) : 3);
  signal(SIGPIPE, SIG_IGN);

  const Reference epoll_ref = fork_reference(epoll_echo_server);
  const Reference threaded_ref = fork_reference(threaded_echo_server);
  if (epoll_ref.pid < 0 || threaded_ref.pid < 0) {
    fprintf(stderr, "cannot start the reference servers\n");
    stop_reference(epoll_ref);
    stop_reference(threaded_ref);
    return 1;
  }

  char tmpl[] = "/tmp/tarq-keycpu-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  ChildProcess server;
  int status = 0;
  if (process_start(server, "exec '" + helper + "' '" + dir + "' 64 0 0 0", "", true) != 0) {
    fprintf(stderr, "cannot start %s\n", helper.c_str());
    status = 1;
  }
  std::string out;
  auto started = Clock::now();
  while (status == 0 && out.find('\n') == std::string::npos && seconds_since(started) < 10) {
    char b[256];
    long n = process_read(server, b, sizeof b);
    if (n < 0) break;
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else out.append(b, static_cast<size_t>(n));
  }
  if (status == 0 && out.rfind("PORT ", 0) != 0) {
    fprintf(stderr, "echo server did not start: %s\n", out.c_str());
    status = 1;
  }
  const int tarq_port = status == 0 ? atoi(out.c_str() + 5) : 0;

  // Two loads, each in slices that go to one server after the other, so that
  // all three see the same background load on a shared machine.
  struct Mode {
    const char* name;
    int keys;
    int slice;
    int interval_ms;
    std::vector<double> to_epoll, to_threaded;
  };
  Mode modes[] = {
      {"callers typing, one key per session every 50 ms", typed, std::min(typed, 20), 50, {}, {}},
      {"keys back to back, one in flight per session", burst, std::min(burst, 100), 0, {}, {}},
  };
  printf("%d sessions per server, %d round%s\n", sessions, rounds, rounds == 1 ? "" : "s");
  for (int round = 1; round <= rounds && status == 0; ++round) {
    for (Mode& mode : modes) {
      if (mode.keys <= 0) continue;
      Load loads[3];
      Load& real = loads[0];
      Load& epoll = loads[1];
      Load& threaded = loads[2];
      real.name = "session driver (tarq)";
      real.pid = server.pid;
      epoll.name = "one-thread epoll echo";
      epoll.pid = epoll_ref.pid;
      threaded.name = "thread per connection";
      threaded.pid = threaded_ref.pid;
      if (!open_sessions(real, tarq_port, sessions) || !open_sessions(epoll, epoll_ref.port, sessions) ||
          !open_sessions(threaded, threaded_ref.port, sessions)) {
        fprintf(stderr, "cannot open the sessions\n");
        status = 1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (int done = 0; done < mode.keys && status == 0; done += mode.slice) {
        const int n = std::min(mode.slice, mode.keys - done);
        for (Load& load : loads) {
          if (status == 0 && !run_slice(load, n, mode.interval_ms)) {
            fprintf(stderr, "a load slice failed (%s)\n", load.name);
            status = 1;
          }
        }
      }
      if (status != 0) break;
      printf("round %d, %s:\n", round, mode.name);
      for (const Load& load : loads) print(load);
      auto ratio = [&](const Load& to) {
        return to.cpu_ns > 0 ? per_key(real.cpu_ns, real) / per_key(to.cpu_ns, to) : 0;
      };
      printf("  ratio to epoll %.2f, to thread per connection %.2f\n", ratio(epoll), ratio(threaded));
      mode.to_epoll.push_back(ratio(epoll));
      mode.to_threaded.push_back(ratio(threaded));
      for (Load& load : loads) load.socks.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  for (const Mode& mode : modes) {
    if (mode.to_epoll.empty()) continue;
    printf("CPU per key, session driver / epoll echo, %s: median %.2f over %zu round%s\n", mode.name,
           median(mode.to_epoll), mode.to_epoll.size(), mode.to_epoll.size() == 1 ? "" : "s");
    printf("CPU per key, session driver / thread per connection, %s: median %.2f\n", mode.name,
           median(mode.to_threaded));
  }

  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    process_close(server);
  }
  stop_reference(epoll_ref);
  stop_reference(threaded_ref);
  std::string cmd = "rm -rf '" + dir + "'";
  (void)!system(cmd.c_str());
  return status;
}
