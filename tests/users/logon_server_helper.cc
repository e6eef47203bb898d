// A telnet server for the logon end-to-end tests: the real listener, session
// driver and login on a board in DIR (every configured folder is DIR).
//
//   logon_server_helper DIR [nodes]
//
// Prints "PORT n" once it listens. SIGTERM or SIGINT shut it down.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "menus/menu_engine.h"
#include "session/context.h"
#include "session/listener.h"
#include "session/services.h"
#include "session/stats.h"
#include "session/string_table.h"
#include "users/login.h"
#include "users/user_sessions.h"

namespace {

tarq::Listener* g_listener = nullptr;

extern "C" void on_stop(int) {
  if (g_listener) tarq::listener_stop(*g_listener);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR [nodes]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  tarq::Config conf;
  tarq::config_set_defaults(conf);
  conf.Data = conf.Text = conf.Main = conf.Scripts = conf.Temp = dir;
  conf.Nodes = argc > 2 ? atoi(argv[2]) : 8;
  conf.MaxPerIP = 0;
  conf.InactivityTimeout = 0;
  conf.BBSName = "Harbour Light";
  conf.SysOp = "Ada Quill";
  conf.NewUserSL = 10;
  conf.NewUserTime = 60;
  conf.AllowHandles = 1;
  conf.AddressOptional = conf.CityOptional = conf.StateOptional = conf.PhoneOptional = 1;
  conf.NetLowTime = conf.NetHighTime = "00:00";
  tarq::config_publish(conf);
  tarq::file_lock_init(dir);
  tarq::log_set_folder(dir);
  tarq::load_string_tables();
  tarq::stats_start();

  tarq::Listener listener;
  if (tarq::listener_open(listener, 0, "") != 0) {
    fprintf(stderr, "cannot listen\n");
    return 1;
  }
  // The call as the program composes it, with the accounting at its end.
  tarq::Services services;
  services.session = [](tarq::Context& c) {
    const std::string start_menu = tarq::login(c);
    if (c.hung_up) return;
    tarq::run_menu(c, start_menu);
    tarq::logoff(c, false);
  };
  services.end_of_session = [](tarq::Context& c) { tarq::charge_logoff(c); };
  tarq::publish_services(services);
  g_listener = &listener;
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  printf("PORT %d\n", listener.port);
  fflush(stdout);

  tarq::listener_run(listener);
  tarq::set_system_going_down();
  tarq::wait_sessions_ended(4000);
  tarq::stats_stop();
  return 0;
}
