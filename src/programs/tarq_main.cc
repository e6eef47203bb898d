// tarq: the server program. It runs the shared start-up and then serves
// callers on the telnet port until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>

#include "core/config/config.h"
#include "core/entry/options.h"
#include "core/platform/instance_lock.h"
#include "core/platform/log.h"
#include "core/platform/wakeup.h"
#include "core/util/strings.h"
#include "core/version.h"
#include "programs/startup.h"
#include "programs/subsystems.h"
#include "session/context.h"
#include "session/listener.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/stats.h"
#include "session/string_table.h"
#include "users/login.h"

namespace {

// How long shutdown waits for sessions to notice and end.
constexpr int kShutdownWaitMs = 4000;

tarq::Listener* g_listener = nullptr;

// Async-signal-safe: only writes to the listener's eventfd.
extern "C" void on_stop_signal(int) {
  if (g_listener) tarq::listener_stop(*g_listener);
}

}  // namespace

int main(int argc, char** argv) {
  tarq::Options opts;
  tarq::InstanceLock board_lock;  // held until the process ends
  if (auto status = tarq::run_startup(argc, argv, opts, &board_lock)) return *status;
  tarq::register_subsystems();

  const tarq::Config& conf = tarq::cfg();
  tarq::Listener listener;
  if (tarq::listener_open(listener, conf.Port, conf.Bind) != 0) {
    fprintf(stderr, "Telnet port %d IN USE\n", conf.Port);
    tarq::log_line(0, "Telnet port %d IN USE", conf.Port);
    return 1;
  }
  tarq::stats_start();
  board_lock.describe(tarq::format("telnet port %d, %d node%s, board %s", listener.port, conf.Nodes,
                                   conf.Nodes == 1 ? "" : "s", tarq::program_dir().c_str()));

  g_listener = &listener;
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);

  printf("%s %s: telnet on port %d, %d node%s.\n", tarq::kProductName, tarq::kProductVersion, listener.port, conf.Nodes,
         conf.Nodes == 1 ? "" : "s");
  if (opts.nowfc) {
    printf("Running headless.\n");
  } else {
    printf("Running headless: the WFC console is not available in this build.\n");
  }
  if (opts.local) printf("The local login is not available in this build.\n");
  fflush(stdout);
  tarq::log_line(0, "Server started, telnet port %d", listener.port);

  tarq::listener_run(listener);

  // Shutdown: sessions end at their next key wait.
  tarq::set_system_going_down();
  if (!tarq::wait_sessions_ended(kShutdownWaitMs)) {
    tarq::log_line(0, "Shutdown: %d session(s) still ending", tarq::running_sessions());
  }
  tarq::stats_stop();
  tarq::log_line(0, "Server stopped");
  printf("Server stopped.\n");
  return 0;
}
