// A telnet server for the end-to-end tests and the load generator: the real
// listener and session driver, with a login step that echoes keys as their
// codes and shows a few things on request.
//
//   echo_server_helper DIR [nodes] [max_per_ip] [inactivity_s] [page_length]
//
// Prints "PORT n" once it listens on 127.0.0.1 and ::1 (dual stack, port
// picked freely). SIGTERM or SIGINT shut it down like the server.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/input.h"
#include "session/listener.h"
#include "session/output.h"
#include "session/services.h"
#include "session/session_driver.h"
#include "store/user_record.h"
#include "users/user_sessions.h"

namespace {

using namespace tarq;

Listener* g_listener = nullptr;
int g_page_length = 24;

extern "C" void on_stop(int) {
  if (g_listener) listener_stop(*g_listener);
}

// Keys:
//   s  screen size and terminal type     l  a 60-line listing (page pauses)
//   f  a form feed                        b  the bytes "<", 255, ">", a lone CR
//   m  a message queued and shown         T  8 MB of text, then "END"
//   q  leave
void echo_session(Context& c) {
  c.terminal.ansi = 1;
  c.user.handle = "Echo";
  c.user.number = 0;  // no record: the logoff save is refused harmlessly
  c.user.security_level = 10;
  c.user.daily_minutes = 600;
  c.user.page_length = g_page_length;
  mark_logged_on(c);
  set_activity(c, "Echoing keys");
  put_text(c, "\0031Welcome\0030 to the \0032echo\0030 session.\n");
  for (;;) {
    c.output.line_count = 0;
    const int key = get_key(c, -1);
    put_textf(c, "key=%d\n", key);
    switch (key) {
      case 's':
        put_textf(c, "size=%dx%d type=%s\n", c.terminal.width, c.terminal.height, c.terminal.type.c_str());
        break;
      case 'l': {
        int stopped = 0;
        for (int i = 1; i <= 60 && !stopped; ++i) stopped = put_text(c, format("line %d\n", i));
        put_text(c, stopped ? "listing stopped\n" : "listing done\n");
        break;
      }
      case 'f':
        put_text(c, "\fafter form feed\n");
        break;
      case 'b':
        put_bytes(c, "<\xff>");
        put_bytes(c, "\r");
        put_text(c, "|\n");
        break;
      case 'm':
        post_message(c.channel, kMessageNotice, 0, "note to channel %d", c.channel);
        show_messages(c);
        break;
      case 'T': {
        std::string line(78, 'x');
        line += "\n";
        const int saved = c.user.page_length;
        c.user.page_length = 0;
        for (size_t sent = 0; sent < (8u << 20); sent += line.size()) put_text(c, line);
        c.user.page_length = saved;
        put_text(c, "END\n");
        break;
      }
      case 'q':
        put_text(c, "bye\n");
        return;
      default:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR [nodes] [max_per_ip] [inactivity_s] [page_length]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  Config conf;
  config_set_defaults(conf);
  conf.Data = conf.Text = conf.Main = conf.Temp = dir;
  conf.Nodes = argc > 2 ? atoi(argv[2]) : 4;
  conf.MaxPerIP = argc > 3 ? atoi(argv[3]) : 0;
  conf.InactivityTimeout = argc > 4 ? atoi(argv[4]) : 0;
  g_page_length = argc > 5 ? atoi(argv[5]) : 24;
  conf.HeartCodes[0] = HeartColor{0, 7, 0};  // white
  conf.HeartCodes[1] = HeartColor{1, 3, 0};  // bold yellow
  conf.HeartCodes[2] = HeartColor{0, 6, 0};  // cyan
  config_publish(conf);
  file_lock_init(dir);
  log_set_folder(dir);

  Listener listener;
  if (listener_open(listener, 0, "") != 0) {
    fprintf(stderr, "cannot listen\n");
    return 1;
  }
  Services services;
  services.session = echo_session;
  services.end_of_session = [](Context& c) { charge_logoff(c); };  // as the program wires it
  publish_services(services);
  g_listener = &listener;
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  printf("PORT %d\n", listener.port);
  fflush(stdout);

  listener_run(listener);
  set_system_going_down();
  bool ended = wait_sessions_ended(4000);
  printf("STOPPED %s\n", ended ? "clean" : "with sessions left");
  return 0;
}
