// Runs this system's sender or receiver against another program, for the
// end-to-end tests (lrzsz, zmodem.js) and the transfer benchmark.
//
//   transfer_helper [options] send KEY FILE...
//   transfer_helper [options] receive KEY FOLDER
//
// The link, by option:
//   (none)          standard input and output (a pipe pair)
//   --telnet        listens on 127.0.0.1 (prints "PORT n" on stderr), takes
//                   one caller and runs the transfer in a session on it,
//                   telnet negotiation first: the session's own channel
//   --tcp           listens the same way, then the plain descriptor channel
// Other options:
//   --default NAME  Xmodem name     --max N         batch limit (50)
//   --limit BYTES   per-file limit  --reserve BYTES free space kept
//   --stop-after N  this side stops the transfer (as a forced logoff would)
//                   once N bytes have moved
//   --log DIR       BBS.LOG goes there
// Prints on stderr "RESULT n" (files sent / the receive result), "BYTES n"
// and "NAME name" for each received file. Exit 0 when every file was sent,
// or the receive result was 0.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "session/context.h"
#include "session/input.h"
#include "session/telnet_out.h"
#include "session/transfer_channel.h"
#include "transfer/fd_channel.h"
#include "transfer/transfer.h"

using namespace tarq;

namespace {

enum class Link { kStdio, kTelnet, kTcp };

struct Args {
  Link link = Link::kStdio;
  bool send = false;
  char key = 'Z';
  std::vector<std::string> rest;
  std::string default_name;
  int max_files = 50;
  int64_t limit = 0;
  int64_t reserve = 0;
  int64_t stop_after = -1;
  std::string log_dir;
};

[[noreturn]] void usage() {
  fprintf(stderr, "usage: transfer_helper [--telnet|--tcp] [options] send KEY FILE... | receive KEY FOLDER\n");
  exit(2);
}

Args parse(int argc, char** argv) {
  Args a;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string o = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (o == "--telnet") a.link = Link::kTelnet;
    else if (o == "--tcp") a.link = Link::kTcp;
    else if (o == "--default") a.default_name = value();
    else if (o == "--max") a.max_files = atoi(value().c_str());
    else if (o == "--limit") a.limit = atoll(value().c_str());
    else if (o == "--reserve") a.reserve = atoll(value().c_str());
    else if (o == "--stop-after") a.stop_after = atoll(value().c_str());
    else if (o == "--log") a.log_dir = value();
    else usage();
  }
  if (argc - i < 3) usage();
  const std::string verb = argv[i];
  if (verb != "send" && verb != "receive") usage();
  a.send = verb == "send";
  a.key = argv[i + 1][0];
  for (int k = i + 2; k < argc; ++k) a.rest.push_back(argv[k]);
  if (!a.send && a.rest.size() != 1) usage();
  return a;
}

// Accepts the one caller on a loopback port.
Socket accept_one() {
  Socket listener = listen_tcp(0, "127.0.0.1");
  if (!listener.valid()) return {};
  fprintf(stderr, "PORT %d\n", socket_local_port(listener.get()));
  fflush(stderr);
  return socket_accept(listener.get(), 30000);
}

int finish(const Args& a, int result, int64_t bytes, const std::vector<std::string>& names) {
  fprintf(stderr, "RESULT %d\nBYTES %lld\n", result, static_cast<long long>(bytes));
  for (const std::string& n : names) fprintf(stderr, "NAME %s\n", n.c_str());
  if (a.send) return result == static_cast<int>(a.rest.size()) ? 0 : 1;
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const Args a = parse(argc, argv);
  Config conf;
  config_set_defaults(conf);
  conf.MaxUploadKB = static_cast<int>(a.limit / 1024);
  conf.ReserveKB = static_cast<int>(a.reserve / 1024);
  config_publish(conf);
  if (!a.log_dir.empty()) log_set_folder(a.log_dir);

  std::atomic<int64_t> moved{0};
  ProgressFn progress = [&](const TransferProgress& p) { moved = p.bytes; };
  std::vector<std::string> names;
  int64_t bytes = 0;
  int result = 0;

  if (a.link == Link::kTelnet) {
    Socket s = accept_one();
    if (!s.valid()) return 3;
    Context c;
    context_init(c, 1);
    c.socket = s.get();
    telnet_startup(c);
    // Let the caller's answers to the negotiation arrive; what it sends
    // meanwhile stays in the ring for the engine.
    c.telnet.raw_input = 1;
    const int64_t until = monotonic_ms() + 300;
    while (monotonic_ms() < until) poll_input(c, static_cast<int>(until - monotonic_ms()));
    ProgressFn stop_progress = [&](const TransferProgress& p) {
      if (a.stop_after >= 0 && p.bytes >= a.stop_after) c.forced_logoff = 1;
    };
    if (a.send) {
      result = transfer_send(c, a.key, a.rest, &bytes, stop_progress);
    } else {
      result = transfer_receive(c, a.key, a.rest[0], a.max_files, a.default_name, &names, stop_progress);
    }
    return finish(a, result, bytes, names);
  }

  Socket s;
  int in_fd = 0, out_fd = 1;
  if (a.link == Link::kTcp) {
    s = accept_one();
    if (!s.valid()) return 3;
    socket_set_nodelay(s.get());
    in_fd = out_fd = s.get();
  }
  ByteChannel channel = fd_channel(in_fd, out_fd, [&] { return a.stop_after >= 0 && moved >= a.stop_after; });
  TransferOptions options;
  options.channel = 1;
  options.limits.max_file_bytes = a.limit;
  options.limits.reserve_bytes = a.reserve;
  options.progress = progress;
  if (a.send) {
    result = transfer_send(channel, a.key, a.rest, options, &bytes);
  } else {
    result = transfer_receive(channel, a.key, a.rest[0], a.max_files, a.default_name, options, &names);
  }
  return finish(a, result, bytes, names);
}
