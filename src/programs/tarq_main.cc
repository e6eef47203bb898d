// tarq: the server program. It runs the shared start-up and then serves
// callers on the telnet port until SIGTERM or SIGINT. Its main thread watches
// the control signals and the configuration files; the listener and the
// timed events have threads of their own.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "console/wfc_console.h"
#include "core/config/config.h"
#include "core/entry/options.h"
#include "core/entry/setup.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/fs.h"
#include "core/platform/instance_lock.h"
#include "core/platform/log.h"
#include "core/platform/process.h"
#include "core/platform/signals.h"
#include "core/platform/thread.h"
#include "core/platform/wakeup.h"
#include "core/util/strings.h"
#include "core/version.h"
#include "ftp/ftp_server.h"
#include "messages/clean_databases.h"
#include "messages/email/email_store.h"
#include "programs/startup.h"
#include "qnet/network_state.h"
#include "qnet/poller.h"
#include "programs/subsystems.h"
#include "session/context.h"
#include "session/listener.h"
#include "session/services.h"
#include "session/stats.h"
#include "session/string_table.h"
#include "session/timed_events.h"
#include "ssh/ssh_server.h"
#include "users/first_user.h"
#include "web/web_server.h"

namespace {

// After the going-down text, callers have this long to finish (an editor can
// still save) before their sessions are ended and accounted.
constexpr int kShutdownGraceMs = 5000;
// Then how long shutdown waits for sessions to notice and end.
constexpr int kShutdownWaitMs = 4000;
// How long shutdown waits for FTP connections to end.
constexpr int kFtpStopWaitMs = 5000;
// How long shutdown waits for a timed event that is running.
constexpr int kEventStopWaitMs = 10000;
// How often the main thread looks at the configuration files.
constexpr int kWatchIntervalMs = 1000;
// How long the end of the run waits for the WFC console to put the terminal back.
constexpr int kConsoleEndWaitMs = 3000;

// A file set that changed on disk is read once it has stayed the same for one
// look, so a writer that is still busy with it is not caught half way.
template <class Version>
class ChangeWatch {
 public:
  // True when `now` differs from `loaded` and equals the previous look.
  bool settled_change(const Version& now, const Version& loaded) {
    if (now == loaded) {
      has_candidate_ = false;
      return false;
    }
    if (has_candidate_ && candidate_ == now) {
      has_candidate_ = false;
      return true;
    }
    candidate_ = now;
    has_candidate_ = true;
    return false;
  }

 private:
  Version candidate_{};
  bool has_candidate_ = false;
};

// Reads TARQ.INI again and publishes it with this run's overrides. The
// sessions switch to the new snapshot at their next look.
bool reload_configuration(const tarq::Options& opts, const char* why) {
  tarq::Config c;
  tarq::FileVersion version;
  if (tarq::config_load(c, &version) != 0) {
    tarq::log_line(0, "Cannot read TARQ.INI (%s); the configuration in use stays", why);
    return false;
  }
  tarq::apply_run_overrides(opts, c);
  tarq::ensure_folders(c);
  tarq::config_publish(std::move(c), version);
  tarq::log_line(0, "Configuration reloaded from TARQ.INI (%s)", why);
  return true;
}

// The string files' versions as last read, shared by the main thread's
// watch and the console's string editor (which reloads on its own).
std::mutex strings_lock;
std::vector<tarq::FileVersion> strings_loaded;

int reload_strings(const char* why) {
  std::lock_guard<std::mutex> hold(strings_lock);
  // Taken before the files are read, so a change made meanwhile is seen later.
  strings_loaded = tarq::string_files_version();
  int sets = tarq::load_string_tables();
  tarq::log_line(0, "String files reloaded (%s): %d set%s", why, sets, sets == 1 ? "" : "s");
  return sets;
}

std::vector<tarq::FileVersion> strings_last_loaded() {
  std::lock_guard<std::mutex> hold(strings_lock);
  return strings_loaded;
}

// Set by the console's shut-down key; the main loop then stops the server.
std::atomic<bool> console_shut_down{false};

// A program event runs in the Main folder without a terminal (its standard
// streams are /dev/null) and the events thread waits for it; the log gets
// its exit code.
std::string run_event_program(const std::string& command) {
  tarq::ChildProcess child;
  if (tarq::process_start(child, command, tarq::cfg().Main, false) != 0) {
    return tarq::format("Event program could not be started: %s", command.c_str());
  }
  while (tarq::process_running(child)) {
    if (child.pid_fd >= 0) {
      tarq::wait_readable({child.pid_fd}, 1000);
    } else {
      tarq::sleep_ms(200);
    }
  }
  int code = tarq::process_close(child);
  return tarq::format("Event program ended with exit code %d: %s", code, command.c_str());
}

// The built-in event commands, then any other as a program in the Main path.
std::string run_event_command(const std::string& command) {
  const std::string word = tarq::to_upper(command.substr(0, command.find(' ')));
  if (word == "KCLEANDB") {
    int failed = tarq::clean_databases();  // logs its own completion line
    return failed ? tarq::format("Event KCLEANDB: %d store(s) could not be packed", failed) : std::string();
  }
  if (word == "QNET") {
    const size_t space = command.find(' ');
    const std::string name(space == std::string::npos ? std::string_view() : tarq::trim(std::string_view(command).substr(space)));
    const std::shared_ptr<const tarq::Config> conf = tarq::cfg_snapshot();
    int started = 0, matched = 0;
    for (size_t i = 0; i < conf->Networks.size(); ++i) {
      if (!tarq::network_selected(conf->Networks[i], name)) continue;
      ++matched;
      if (tarq::start_call_out(static_cast<int>(i))) ++started;
    }
    if (matched == 0) return tarq::format("Event QNET: no QWK network %s", name.empty() ? "is enabled" : "by that name");
    if (started < matched) return tarq::format("Event QNET: %d of %d call-out(s) already running", matched - started, matched);
    return {};
  }
  return run_event_program(command);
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
  // The web terminal is an extra door in: a port it cannot take is logged
  // and the board runs on without it.
  tarq::WebListener web;
  bool web_on = false;
  if (conf.Web.Port > 0) {
    std::string error;
    web_on = tarq::web_listener_open(web, conf.Web, tarq::get_program_dir(), &error) == 0;
    if (!web_on) {
      fprintf(stderr, "%s; the web terminal is off.\n", error.c_str());
      tarq::log_line(0, "%s; the web terminal is off", error.c_str());
    }
  }
  tarq::stats_start();
  board_lock.describe(tarq::format("telnet port %d, %d node%s, board %s", listener.port, conf.Nodes,
                                   conf.Nodes == 1 ? "" : "s", tarq::program_dir().c_str()));

  tarq::WakeFd control;
  tarq::install_server_signals(control.fd());
  // The string files' versions are taken before they are read (again), so a
  // change made during start-up is seen by the first look.
  {
    std::lock_guard<std::mutex> hold(strings_lock);
    strings_loaded = tarq::string_files_version();
    tarq::load_string_tables();
  }

  printf("%s %s: telnet on port %d, %d node%s.\n", tarq::kProductName, tarq::kProductVersion, listener.port, conf.Nodes,
         conf.Nodes == 1 ? "" : "s");
  const bool with_console = !opts.nowfc && tarq::console_is_terminal();
  if (web_on) {
    printf("Web terminal on port %d (%s://%s:%d/).\n", web.port, web.tls() ? "https" : "http",
           conf.Web.Bind.empty() || conf.Web.Bind == "127.0.0.1" ? "localhost" : conf.Web.Bind.c_str(), web.port);
  }
  if (opts.nowfc) {
    printf("Running headless.\n");
  } else if (!with_console) {
    printf("Running headless: the WFC console needs a terminal on standard input and output.\n");
  }
  if (opts.local) printf("The local login is not available in this build.\n");
  fflush(stdout);
  tarq::log_line(0, "Server started, telnet port %d", listener.port);

  std::promise<void> listener_done;
  std::future<void> listener_ended = listener_done.get_future();
  if (tarq::start_thread([&listener, &listener_done] {
        tarq::listener_run(listener);
        listener_done.set_value();
      }) != 0) {
    tarq::log_line(0, "Cannot start the listener thread");
    return 1;
  }
  if (tarq::poller_start() != 0) tarq::log_line(0, "Cannot start the network poller; networks are called only by hand");
  // QWK packets over FTP, on a port of its own and threads of its own.
  if (tarq::ftp_server_start() > 0) {
    printf("FTP server on port %d.\n", tarq::ftp_server_port());
    fflush(stdout);
  }
  // SSH beside telnet, when its port is set: the same channels and sessions.
  // A port that cannot be had leaves the board on telnet alone.
  tarq::SshListener ssh;
  std::promise<void> ssh_done;
  std::future<void> ssh_ended;
  bool ssh_running = false;
  if (conf.SSH.Port > 0) {
    std::string error;
    if (tarq::ssh_listener_open(ssh, conf.SSH.Port, conf.Bind, conf.Data, error) != 0) {
      printf("SSH not started: %s\n", error.c_str());
      tarq::log_line(0, "SSH not started: %s", error.c_str());
    } else {
      ssh_ended = ssh_done.get_future();
      ssh_running = tarq::start_thread([&ssh, &ssh_done] {
                      tarq::ssh_listener_run(ssh);
                      ssh_done.set_value();
                    }) == 0;
      if (!ssh_running) {
        tarq::log_line(0, "Cannot start the SSH listener thread");
      } else {
        printf("SSH on port %d.\n", ssh.port);
        for (const tarq::HostKey& key : ssh.keys) {
          printf("SSH host key %s %s\n", key.type.c_str(), key.fingerprint.c_str());
        }
        tarq::log_line(0, "SSH listener started, port %d", ssh.port);
      }
    }
    fflush(stdout);
  }
  std::promise<void> web_done;
  std::future<void> web_ended = web_done.get_future();
  if (web_on) {
    tarq::log_line(0, "Web terminal listening on port %d", web.port);
    if (tarq::start_thread([&web, &web_done] {
          tarq::web_listener_run(web);
          web_done.set_value();
        }) != 0) {
      tarq::log_line(0, "Cannot start the web terminal's listener thread");
      web_on = false;
    }
  }
  if (tarq::start_timed_events(run_event_command, tarq::now_seconds()) != 0) {
    tarq::log_line(0, "Cannot start the timed events; they will not run");
  }

  // The console runs on a thread of its own; this one keeps watching the
  // signals and files, so a console that ends (a lost terminal) leaves the
  // server running headless.
  std::promise<void> console_done;
  std::future<void> console_ended = console_done.get_future();
  bool console_running = false;
  if (with_console) {
    tarq::WfcHooks hooks;
    hooks.telnet_port = listener.port;
    hooks.stop_server = [&control] {
      console_shut_down = true;
      control.signal();
    };
    hooks.reload_strings = [] { return reload_strings("string editor"); };
    hooks.maintenance = [] { return tarq::clean_databases(); };
    hooks.unread_email = [](int user) { return tarq::count_unread_email(user); };
    hooks.call_network = [](int network) { return tarq::start_call_out(network); };
    hooks.network_status = tarq::services().network_status;
    // The console clears the screen: a password just issued would go unread.
    const bool hold_for_password = tarq::first_user_issued();
    console_running = tarq::start_thread([hooks, hold_for_password, &console_done] {
                        if (hold_for_password) {
                          fputs("Note the password, then press Enter to open the WFC console.\n", stdout);
                          fflush(stdout);
                          char line[16];
                          if (!fgets(line, sizeof line, stdin)) {
                            console_done.set_value();  // no terminal after all: headless
                            return;
                          }
                        }
                        tarq::wfc_console(hooks);
                        console_done.set_value();
                      }) == 0;
    if (!console_running) tarq::log_line(0, "Cannot start the WFC console; running headless");
  }

  // What was read last: TARQ.INI's version rides with the published snapshot
  // (an editor's save in this process publishes its own), the string files'
  // is kept here.
  ChangeWatch<tarq::FileVersion> ini_watch;
  ChangeWatch<std::vector<tarq::FileVersion>> strings_watch;

  for (;;) {
    // The signal handlers write the descriptor without the pending flag, so
    // a readable descriptor must be drained here: clear() alone would leave
    // it readable and turn this loop into a spin after the first signal.
    if (tarq::wait_readable({control.fd()}, kWatchIntervalMs) > 0) control.drain();
    control.clear();
    const int signals = tarq::take_server_signals();
    if ((signals & tarq::kSignalStop) || console_shut_down) break;
    if (signals & tarq::kSignalReload) {
      reload_configuration(opts, "SIGHUP");
      reload_strings("SIGHUP");
      continue;
    }
    tarq::FileVersion published;
    tarq::cfg_snapshot(&published);
    const tarq::FileVersion on_disk = tarq::file_version(tarq::config_path());
    if (on_disk.size >= 0 && ini_watch.settled_change(on_disk, published)) {
      if (!reload_configuration(opts, "TARQ.INI changed")) {
        // Unreadable: keep what runs, and try again once the file changes.
        tarq::config_publish(tarq::Config(*tarq::cfg_snapshot()), on_disk);
      }
    }
    std::vector<tarq::FileVersion> strings_now = tarq::string_files_version();
    if (strings_watch.settled_change(strings_now, strings_last_loaded())) {
      reload_strings("string files changed");
    }
  }
  tarq::wfc_stop();

  // Shutdown: no new callers; the callers on line are told, get a grace to
  // finish, and then end at their next key wait with the logoff accounting.
  tarq::poller_stop();
  tarq::listener_stop(listener);
  listener_ended.wait();
  if (!tarq::ftp_server_stop(kFtpStopWaitMs)) tarq::log_line(0, "Shutdown: an FTP transfer is still running");
  if (ssh_running) {
    tarq::ssh_listener_stop(ssh);
    ssh_ended.wait();
  }
  if (web_on) {
    tarq::web_listener_stop(web);
    web_ended.wait();
  }
  const int online = tarq::running_sessions();
  tarq::log_line(0, "Shutting down: %d session(s) told the system is going down", online);
  tarq::announce_shutdown();
  if (online > 0) tarq::wait_sessions_ended(kShutdownGraceMs);
  tarq::set_system_going_down();
  if (!tarq::wait_sessions_ended(kShutdownWaitMs)) {
    tarq::log_line(0, "Shutdown: %d session(s) still ending", tarq::running_sessions());
  }
  if (!tarq::wait_ssh_connections_ended(kShutdownWaitMs)) {
    tarq::log_line(0, "Shutdown: %d SSH connection(s) still ending", tarq::running_ssh_connections());
  }
  tarq::ssh_listener_close(ssh);
  // The web relays end with their sessions, after a last close frame.
  if (web_on && !tarq::web_connections_ended(kShutdownWaitMs)) {
    tarq::log_line(0, "Shutdown: %d web connection(s) still open", tarq::web_connections());
  }
  if (!tarq::stop_timed_events(kEventStopWaitMs)) tarq::log_line(0, "Shutdown: a timed event is still running");
  tarq::stats_stop();
  // The console puts the terminal back before the last words below.
  if (console_running &&
      console_ended.wait_for(std::chrono::milliseconds(kConsoleEndWaitMs)) != std::future_status::ready) {
    tarq::console_restore();
  }
  tarq::log_line(0, "Server stopped");
  printf("Server stopped.\n");
  return 0;
}
