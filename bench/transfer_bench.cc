// File transfer throughput and CPU, this system's engine beside lrzsz, in
// one run. Every case moves one file of random bytes between two programs
// joined by a loopback TCP connection (or a pipe pair, marked) and checks
// that it arrived whole. This side runs as tests/transfer/transfer_helper
// on its standard input and output.
//
//   transfer_bench TRANSFER_HELPER [megabytes=100]
//
// Prints MB/s and the CPU seconds of each program per case, then the ratios
// of this engine to lrzsz (throughput: higher is better; CPU: lower).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/platform/socket.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
  std::vector<std::string> argv;
  std::string cwd;
};

struct Result {
  double seconds = 0;
  double sender_cpu = 0;
  double receiver_cpu = 0;
  bool ok = false;
};

double cpu_of(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

pid_t start(const Program& p, int in_fd, int out_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(p.cwd.c_str()) != 0) _exit(126);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  std::vector<char*> args;
  for (const std::string& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Two connected descriptors per direction: {sender in, sender out, receiver in, receiver out}.
bool make_link(bool tcp, int fds[4]) {
  if (tcp) {
    tarq::Socket listener = tarq::listen_tcp(0, "127.0.0.1");
    tarq::Socket a = tarq::socket_connect("127.0.0.1", tarq::socket_local_port(listener.get()), 2000);
    tarq::Socket b = tarq::socket_accept(listener.get(), 2000);
    if (!a.valid() || !b.valid()) return false;
    fds[0] = fds[1] = a.release();
    fds[2] = fds[3] = b.release();
    return true;
  }
  int to_receiver[2], to_sender[2];
  if (pipe2(to_receiver, O_CLOEXEC) != 0 || pipe2(to_sender, O_CLOEXEC) != 0) return false;
  fds[0] = to_sender[0];
  fds[1] = to_receiver[1];
  fds[2] = to_receiver[0];
  fds[3] = to_sender[1];
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

Result run(bool tcp, const Program& sender, const Program& receiver, const std::string& source,
           const std::string& received) {
  Result r;
  fs::remove(received);
  int fds[4];
  if (!make_link(tcp, fds)) return r;
  const auto t0 = Clock::now();
  const pid_t s = start(sender, fds[0], fds[1]);
  const pid_t v = start(receiver, fds[2], fds[3]);
  for (int fd : fds) close(fd);  // the sockets are shared: closing twice is harmless
  int status_s = 0, status_v = 0;
  rusage us{}, uv{};
  wait4(s, &status_s, 0, &us);
  wait4(v, &status_v, 0, &uv);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.sender_cpu = cpu_of(us);
  r.receiver_cpu = cpu_of(uv);
  r.ok = fs::exists(received) && same_file(source, received);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s TRANSFER_HELPER [megabytes]\n", argv[0]);
    return 2;
  }
  const std::string helper = fs::absolute(argv[1]);
  const long megabytes = argc > 2 ? atol(argv[2]) : 100;
  char tmpl[] = "/tmp/tarq-transfer-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string src = dir + "/src", out = dir + "/out";
  fs::create_directories(src);
  fs::create_directories(out);
  const std::string name = "random.bin";
  const std::string source = src + "/" + name, received = out + "/" + name;
  {
    std::ofstream f(source, std::ios::binary);
    std::mt19937_64 rng(42);
    std::vector<uint64_t> block(1 << 17);
    for (long i = 0; i < megabytes; ++i) {  // 1 MiB a block
      for (uint64_t& w : block) w = rng();
      f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  const double mb = static_cast<double>(fs::file_size(source)) / 1e6;

  struct Case {
    const char* label;
    bool tcp;
    Program sender;
    Program receiver;
  };
  const Program ours_send_z{{helper, "send", "Z", source}, src}, ours_recv_z{{helper, "receive", "Z", out}, out};
  const Program sz{{"sz", "-q", name}, src}, rz{{"rz", "-q"}, out};
  const Case cases[] = {
      {"Zmodem     ours -> rz", true, ours_send_z, rz},
      {"Zmodem     sz -> ours", true, sz, ours_recv_z},
      {"Zmodem     sz -> rz", true, sz, rz},
      {"Zmodem     sz -> rz (pipes)", false, sz, rz},
      {"Xmodem-1k  ours -> rx", true, {{helper, "send", "K", source}, src}, {{"rx", "-q", "-c", name}, out}},
      {"Xmodem-1k  sx -> ours", true, {{"sx", "-q", "-k", name}, src},
       {{helper, "--default", name, "receive", "K", out}, out}},
      {"Xmodem-1k  sx -> rx", true, {{"sx", "-q", "-k", name}, src}, {{"rx", "-q", "-c", name}, out}},
      {"Ymodem-G   ours -> ours", true, {{helper, "send", "G", source}, src}, {{helper, "receive", "G", out}, out}},
      {"Ymodem-G   sb -> ours", true, {{"sb", "-q", name}, src}, {{helper, "receive", "G", out}, out}},
      {"Ymodem     sb -> rb", true, {{"sb", "-q", name}, src}, {{"rb", "-q"}, out}},
  };
  printf("%.1f MB of random bytes; loopback TCP unless marked\n", mb);
  printf("%-30s %9s %12s %12s\n", "case", "MB/s", "sender CPU", "receiver CPU");
  std::vector<Result> results;
  int failed = 0;
  for (const Case& c : cases) {
    Result r = run(c.tcp, c.sender, c.receiver, source, received);
    results.push_back(r);
    printf("%-30s %9.1f %11.2fs %11.2fs%s\n", c.label, mb / r.seconds, r.sender_cpu, r.receiver_cpu,
           r.ok ? "" : "  FAILED");
    fflush(stdout);
    if (!r.ok) ++failed;
  }
  const Result &send = results[0], &recv = results[1], &base = results[2];
  printf("\nthis engine / lrzsz, Zmodem over loopback TCP:\n");
  printf("  send:    throughput %.2fx, sender CPU %.2fx (ours %.2fs, sz %.2fs)\n", base.seconds / send.seconds,
         send.sender_cpu / base.sender_cpu, send.sender_cpu, base.sender_cpu);
  printf("  receive: throughput %.2fx, receiver CPU %.2fx (ours %.2fs, rz %.2fs)\n", base.seconds / recv.seconds,
         recv.receiver_cpu / base.receiver_cpu, recv.receiver_cpu, base.receiver_cpu);
  printf("  Xmodem-1k send %.2fx, receive %.2fx of sx -> rx throughput\n", results[6].seconds / results[4].seconds,
         results[6].seconds / results[5].seconds);
  fs::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
