// Any script text run on a session whose caller has gone (every key wait ends
// at once), with a small statement bound: the interpreter never crashes,
// never runs past its bound, and its files stay in the board's folder.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/config/config.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "scripts/script_engine.h"
#include "scripts/script_state.h"
#include "session/context.h"
#include "session/session_driver.h"

using namespace tarq;

namespace {

struct Board {
  std::string dir;
  int fds[2] = {-1, -1};
  std::unique_ptr<Context> ctx;

  Board() {
    char tmpl[] = "/tmp/tarq-script-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    Config conf;
    config_set_defaults(conf);
    for (const char* sub : {"main", "scripts", "text", "data", "db"}) std::filesystem::create_directories(dir + "/" + sub);
    conf.Main = dir + "/main";
    conf.Scripts = dir + "/scripts";
    conf.Text = dir + "/text";
    conf.Data = dir + "/data";
    conf.Database = dir + "/db";
    conf.Temp = conf.Upload = dir + "/main";
    conf.Doors = "";
    conf.Topics = {{'A', 'M', "Talk"}};
    BaseDef b;
    b.File = "WALL";
    b.Name = "Wall";
    b.Group = 'A';
    conf.Bases = {b};
    config_publish(conf);
    log_set_folder(conf.Data);
    log_set_limit(64 * 1024);
    // The caller's side reads everything and sends nothing: key waits see
    // the line closed.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
    shutdown(fds[1], SHUT_WR);
    std::thread([fd = fds[1]] {
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    }).detach();
    ctx = std::make_unique<Context>();
    context_init(*ctx, 3);
    ctx->socket = fds[0];
    ctx->telnet.output_binary = 1;
    ctx->logged_on = 1;
    ctx->user.number = 0;  // never saved
    ctx->user.handle = "Fuzzer";
    ctx->user.security_level = 10;
    set_script_limits({20000, 2000});
  }
};

Board& board() {
  static Board b;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  Board& b = board();
  {
    std::ofstream(b.dir + "/scripts/FUZZ.V", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
  }
  b.ctx->slots.script.reset();
  b.ctx->hung_up = 0;
  b.ctx->output.length = 0;
  // As in a call: a hang-up ends at the session's return point.
  run_hangup_point(*b.ctx, [](Context& c) { run_script(c, "FUZZ"); });
  ScriptState& s = script_state(*b.ctx);
  if (s.depth != 0) abort();
  if (s.statements > 20001) abort();
  return 0;
}
