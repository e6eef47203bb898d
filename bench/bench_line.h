// A channel for a benchmark whose caller is the far end of a loopback TCP
// connection: a board folder with a published configuration (no doors
// configured), and a logged-on context on the server end. The folder is
// removed with the line.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/signals.h"
#include "core/platform/socket.h"
#include "session/context.h"

namespace tarq::bench {

struct LoopbackLine {
  std::string dir;
  std::unique_ptr<Context> context;
  Socket caller;
  Socket server;

  // The folder is /tmp/tarq-<name>-XXXXXX.
  explicit LoopbackLine(const char* name) {
    platform_init_signals();
    std::string templ = std::string("/tmp/tarq-") + name + "-XXXXXX";
    dir = mkdtemp(templ.data()) ? templ : "/tmp";
    Config conf;
    config_set_defaults(conf);
    conf.Main = dir;
    conf.Data = dir;
    conf.Temp = dir + "/temp";
    conf.Doors = "";
    config_publish(conf);
    log_set_folder(dir);
    Socket listener = listen_tcp(0, "127.0.0.1");
    caller = socket_connect("127.0.0.1", socket_local_port(listener.get()), 2000);
    server = socket_accept(listener.get(), 2000);
    context = std::make_unique<Context>();
    context_init(*context, 1);
    context->socket = server.get();
    context->telnet.output_binary = 1;
    context->user.handle = "Bench";
    context->user.security_level = 10;
    context->user.daily_minutes = 1000;
    context->times.logon_ms = context->times.last_input_ms = monotonic_ms();
  }
  ~LoopbackLine() {
    std::error_code ec;
    if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
  }
  LoopbackLine(const LoopbackLine&) = delete;
  LoopbackLine& operator=(const LoopbackLine&) = delete;
};

}  // namespace tarq::bench
