#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/socket.h"
#include "core/platform/tls.h"
#include "core/platform/wakeup.h"
#include "web/web_page.h"

namespace tarq {

// The web terminal's listener: serves the page and carries each WebSocket
// caller to a session of their own over the raw transport (no telnet layer).
// Every connection runs on a thread of its own; a WebSocket's thread relays
// between the browser and its end of the session's socketpair until either
// side ends.
// What every connection of one listener shares, fixed while it runs.
struct WebShared {
  WebSettings settings;
  std::vector<WebFile> page;
  std::shared_ptr<TlsServer> tls;  // null: plain HTTP
};

struct WebListener {
  Socket socket;
  WakeFd stop;  // web_listener_stop signals it
  int port = 0;
  std::string page_folder;  // empty when the page was not found
  std::shared_ptr<const WebShared> shared;
  bool tls() const { return shared && shared->tls; }
};

// Binds [Web] Port at [Web] Bind (port 0 is not "off" here: it picks a free
// one) and reads the page from its folder (see find_page_folder);
// `program_folder` is where the programs live. With Certificate and Key set
// every connection is TLS (HTTPS and WSS). 0; or -1 with *error saying why
// (the port is taken, or the TLS files cannot be used).
int web_listener_open(WebListener& listener, const WebSettings& settings, const std::string& program_folder,
                      std::string* error);

// Accepts connections until web_listener_stop or the system goes down.
void web_listener_run(WebListener& listener);
void web_listener_stop(WebListener& listener);

// Connections being served now (page requests and WebSockets), and a wait
// (up to timeout_ms) for none: at shutdown, once the sessions have ended.
int web_connections();
bool web_connections_ended(int timeout_ms);

// What a WebSocket's request asks of the session: the terminal type and
// window the page reports in its query ("term=xterm-256color-utf8&cols=80&
// rows=25"), checked. A type with other than letters, digits and ".+-_", or
// none, becomes the page's own; sizes are held to what a session can use.
struct WebTerminal {
  std::string type;
  int columns = 80;
  int rows = 25;
};
WebTerminal web_terminal_from_query(std::string_view query);

// The page's own terminal type: an xterm that speaks UTF-8 (the board's
// character-set guess reads the "utf8" in it).
inline constexpr const char* kWebTerminalType = "xterm-256color-utf8";

// A control line from the page, sent as a text message: "resize C R" gives
// the new window. True with the size filled in for a well-formed one.
bool parse_resize_message(std::string_view text, int* columns, int* rows);

}  // namespace tarq
