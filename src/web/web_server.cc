#include "web/web_server.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include "core/platform/clock.h"
#include "core/platform/listen_wait.h"
#include "core/platform/log.h"
#include "core/platform/running_count.h"
#include "core/platform/thread.h"
#include "core/platform/tls.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/listener.h"
#include "session/refusal_log.h"
#include "web/http_request.h"
#include "web/http_response.h"
#include "web/websocket_frame.h"
#include "web/websocket_handshake.h"

namespace tarq {

namespace {

// Connections open now, in all and by address (the per-address limit).
RunningCount g_connections;
std::mutex g_by_address_lock;
std::map<std::string, int> g_by_address;

// Refused connections, summarised in BBS.LOG as the telnet listener's are.
std::mutex g_refusals_lock;
RefusalLog g_refusals;

int64_t now_s() { return monotonic_ms() / 1000; }

void log_refusal(const std::string& peer, const std::string& reason) {
  std::lock_guard<std::mutex> g(g_refusals_lock);
  const std::string line = g_refusals.refused(peer, reason, now_s());
  if (!line.empty()) log_text(0, line);
}

// Writes the summaries that fell due; the seconds until the next, or -1.
int64_t log_due_refusals(bool all) {
  std::lock_guard<std::mutex> g(g_refusals_lock);
  for (const std::string& line : all ? g_refusals.flush(now_s()) : g_refusals.due(now_s())) log_text(0, line);
  return g_refusals.next_due(now_s());
}

// A refused connection's answer must not hold the listener.
constexpr int kRefusalStallMs = 1000;
// After the session ends, how long the relay waits for the browser's answer
// to its close frame before it closes the connection anyway.
constexpr int kCloseWaitMs = 2000;
constexpr size_t kRelayChunk = 16384;

// Holds one connection's place in the counts for as long as it is served.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::string peer) : peer_(std::move(peer)) {}
  ~ConnectionSlot() {
    {
      std::lock_guard<std::mutex> g(g_by_address_lock);
      if (--g_by_address[peer_] <= 0) g_by_address.erase(peer_);
    }
    g_connections.ended();
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::string peer_;
};

// Takes a place for `peer` unless it has max_per_ip (> 0) already.
bool take_connection(const std::string& peer, int max_per_ip) {
  {
    std::lock_guard<std::mutex> g(g_by_address_lock);
    int& n = g_by_address[peer];
    if (max_per_ip > 0 && n >= max_per_ip) {
      if (n == 0) g_by_address.erase(peer);
      return false;
    }
    ++n;
  }
  g_connections.started();
  return true;
}

int query_int(std::string_view query, std::string_view name, int fallback, int low, int high) {
  std::string text;
  if (!query_value(query, name, &text)) return fallback;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return fallback;
  return v;
}

bool send_text(int fd, std::string_view data, int stall_ms = kSendStallMs) {
  return socket_send_all(fd, data.data(), data.size(), stall_ms) == static_cast<long>(data.size());
}

// The browser's connection: the socket, and TLS over it when the board has
// a certificate.
struct WebConn {
  Socket socket;
  TlsStreamPtr tls;
  int fd() const { return socket.get(); }
};

bool conn_send(WebConn& c, std::string_view data, int stall_ms = kSendStallMs) {
  if (!c.tls) return send_text(c.fd(), data, stall_ms);
  return tls_send_all(*c.tls, data.data(), data.size(), stall_ms) == static_cast<long>(data.size());
}

// True when bytes wait inside TLS where a poll of the socket cannot see them.
bool conn_buffered(const WebConn& c) { return c.tls && tls_buffered(*c.tls); }

// Bytes read (> 0), 0 when the browser closed, -1 on error, kTlsWait when a
// TLS record is still arriving.
long conn_receive(WebConn& c, char* buffer, size_t size) {
  return c.tls ? tls_receive(*c.tls, buffer, size) : socket_receive(c.fd(), buffer, size);
}

// Waits up to timeout_ms for bytes from the browser: 1, 0 on time-out, -1.
int conn_wait(WebConn& c, int timeout_ms) {
  return conn_buffered(c) ? 1 : socket_wait_readable(c.fd(), timeout_ms);
}

// Reads the request head within timeout_ms. The head and any bytes after it
// (a client may send its first frame at once) are left in `buffer`.
HttpParse read_request(WebConn& c, int timeout_ms, HttpRequest& request, std::string& buffer, size_t* consumed) {
  const int64_t deadline = monotonic_ms() + timeout_ms;
  char chunk[4096];
  for (;;) {
    HttpParse r = parse_http_request(buffer, request, consumed);
    if (r != HttpParse::kNeedMore) return r;
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0 || conn_wait(c, static_cast<int>(left)) <= 0) return HttpParse::kNeedMore;
    const long n = conn_receive(c, chunk, sizeof chunk);
    if (n == kTlsWait) continue;
    if (n <= 0) return HttpParse::kBad;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Relays one WebSocket caller: bytes from the browser to the session's end
// of the socketpair, the session's output to the browser as binary frames.
void relay(WebConn& ws, int session, int channel, std::string early_bytes) {
  WsReader reader;
  ws_feed(reader, early_bytes);
  char chunk[kRelayChunk];
  bool session_open = true;
  for (;;) {
    WsEvent event;
    while (ws_next(reader, event)) {
      switch (event.kind) {
        case WsEvent::kBinary:
          if (session_open && !send_text(session, event.payload)) session_open = false;
          break;
        case WsEvent::kText: {
          int columns = 0, rows = 0;
          if (channel > 0 && parse_resize_message(event.payload, &columns, &rows)) {
            set_caller_window(channel, columns, rows);
          }
          break;
        }
        case WsEvent::kPing:
          if (!conn_send(ws, ws_frame(kWsPong, event.payload))) return;
          break;
        case WsEvent::kPong:
          break;
        case WsEvent::kClose:
          // The browser leaves: answer its close, and the session hangs up
          // when its socket closes on return.
          conn_send(ws, event.code == kWsCloseNoStatus ? ws_frame(kWsClose, {}) : ws_close_frame(event.code),
                    kRefusalStallMs);
          return;
        case WsEvent::kError:
          conn_send(ws, ws_close_frame(event.code), kRefusalStallMs);
          return;
      }
    }
    if (!session_open) break;
    const int ready = conn_buffered(ws) ? 1 : wait_readable({ws.fd(), session}, -1);
    if (ready < 0) return;
    if (ready & 1) {
      const long n = conn_receive(ws, chunk, sizeof chunk);
      if (n == 0 || n == -1) return;  // the browser is gone without a close
      if (n > 0) ws_feed(reader, std::string_view(chunk, static_cast<size_t>(n)));
    }
    if (ready & 2) {
      const long n = socket_receive(session, chunk, sizeof chunk);
      if (n <= 0) break;
      if (!conn_send(ws, ws_frame(kWsBinary, std::string_view(chunk, static_cast<size_t>(n))))) return;
    }
  }
  // The session ended (or its socket failed): close the WebSocket, and give
  // the browser a moment to answer so the close is not lost to a reset.
  if (!conn_send(ws, ws_close_frame(kWsCloseNormal, "The session has ended"), kRefusalStallMs)) return;
  const int64_t deadline = monotonic_ms() + kCloseWaitMs;
  for (;;) {
    WsEvent event;
    while (ws_next(reader, event)) {
      if (event.kind == WsEvent::kClose || event.kind == WsEvent::kError) return;
    }
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0 || conn_wait(ws, static_cast<int>(left)) <= 0) return;
    const long n = conn_receive(ws, chunk, sizeof chunk);
    if (n == 0 || n == -1) return;
    if (n > 0) ws_feed(reader, std::string_view(chunk, static_cast<size_t>(n)));
  }
}

void serve_websocket(WebConn& ws, const std::string& peer, const HttpRequest& request, std::string early_bytes) {
  const WebTerminal terminal = web_terminal_from_query(request.query());
  Socket ours, theirs;
  if (socket_pair(&ours, &theirs) != 0) {
    conn_send(ws, http_error(503), kRefusalStallMs);
    return;
  }
  if (!conn_send(ws, websocket_upgrade_response(request.header("Sec-WebSocket-Key")))) return;
  socket_set_nodelay(ws.fd());
  RawCaller caller;
  caller.peer = peer;
  caller.terminal_type = terminal.type;
  caller.columns = terminal.columns;
  caller.rows = terminal.rows;
  caller.via = "web";
  // A refused caller's line arrives on our end before it closes, and reaches
  // the browser like any output.
  const int channel = admit_raw_caller(std::move(theirs), caller);
  if (channel == kRefusedNoChannel || channel == kRefusedPerAddress) {
    log_refusal(peer, std::string("web terminal, ") + refusal_reason(channel));
  } else if (channel > 0) {
    log_line(channel, "Caller from %s by web (%s, %dx%d)", peer.c_str(), terminal.type.c_str(), terminal.columns,
             terminal.rows);
  }
  relay(ws, ours.get(), channel, std::move(early_bytes));
}

void serve_connection(Socket s, const std::string& peer, const WebShared& shared) {
  const WebSettings& settings = shared.settings;
  const int timeout_ms = std::max(1, settings.RequestTimeout) * 1000;
  WebConn c;
  c.socket = std::move(s);
  if (shared.tls) {
    c.tls = tls_accept(*shared.tls, c.fd(), timeout_ms);
    if (!c.tls) return;  // not TLS, or too slow to say hello
  }
  HttpRequest request;
  std::string buffer;
  size_t head = 0;
  switch (read_request(c, timeout_ms, request, buffer, &head)) {
    case HttpParse::kDone:
      break;
    case HttpParse::kNeedMore:
      conn_send(c, http_error(408), kRefusalStallMs);
      return;
    case HttpParse::kTooLarge:
      conn_send(c, http_error(431), kRefusalStallMs);
      return;
    case HttpParse::kBad:
      conn_send(c, http_error(400), kRefusalStallMs);
      return;
  }
  if (request.path() == "/ws") {
    const int status = check_websocket_upgrade(request, settings.Host);
    if (status != 101) {
      if (status == 403) {
        log_line(0, "Web terminal: refused a page from another site (%s) for %s",
                 request.header("Origin").substr(0, 80).c_str(), peer.c_str());
      }
      conn_send(c, http_error(status, status == 426 ? "Sec-WebSocket-Version: 13\r\n" : ""), kRefusalStallMs);
      return;
    }
    serve_websocket(c, peer, request, buffer.substr(head));
    return;
  }
  const bool head_only = request.method == "HEAD";
  if (request.method != "GET" && !head_only) {
    conn_send(c, http_error(405, "Allow: GET, HEAD\r\n"), kRefusalStallMs);
    return;
  }
  const WebFile* file = find_web_file(shared.page, request.path());
  if (!file) {
    conn_send(c, http_error(404), timeout_ms);
    return;
  }
  conn_send(c, http_response(200, file->content_type, file->body, !head_only), timeout_ms);
}

}  // namespace

WebTerminal web_terminal_from_query(std::string_view query) {
  WebTerminal t;
  std::string type;
  if (query_value(query, "term", &type) && !type.empty() && type.size() <= kTerminalTypeMax &&
      std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '+' || c == '-' || c == '_';
      })) {
    t.type = type;
  } else {
    t.type = kWebTerminalType;
  }
  t.columns = query_int(query, "cols", 80, 11, 999);
  t.rows = query_int(query, "rows", 25, 6, 999);
  return t;
}

bool parse_resize_message(std::string_view text, int* columns, int* rows) {
  if (text.substr(0, 7) != "resize ") return false;
  text.remove_prefix(7);
  int v[2];
  for (int i = 0; i < 2; ++i) {
    const size_t end = i == 0 ? text.find(' ') : text.size();
    if (end == std::string_view::npos || end == 0) return false;
    auto [stop, ec] = std::from_chars(text.data(), text.data() + end, v[i]);
    if (ec != std::errc() || stop != text.data() + end) return false;
    text.remove_prefix(i == 0 ? end + 1 : end);
  }
  if (v[0] < 11 || v[0] > 999 || v[1] < 6 || v[1] > 999) return false;
  *columns = v[0];
  *rows = v[1];
  return true;
}

int web_listener_open(WebListener& l, const WebSettings& settings, const std::string& program_folder,
                      std::string* error) {
  auto shared = std::make_shared<WebShared>();
  shared->settings = settings;
  if (!settings.Certificate.empty() || !settings.Key.empty()) {
    std::string why;
    if (settings.Certificate.empty() || settings.Key.empty()) {
      why = "both Certificate and Key are needed";
    } else {
      shared->tls = tls_server_open(settings.Certificate, settings.Key, &why);
    }
    if (!shared->tls) {
      if (error) *error = "Web terminal: TLS not usable (" + why + ")";
      return -1;
    }
  }
  l.socket = listen_tcp(settings.Port, settings.Bind);
  if (!l.socket.valid()) {
    if (error) *error = format("Web port %d IN USE (or address %s unusable)", settings.Port, settings.Bind.c_str());
    return -1;
  }
  l.port = socket_local_port(l.socket.get());
  l.page_folder = find_page_folder(settings.Page, program_folder);
  std::string missing;
  if (!l.page_folder.empty()) shared->page = load_web_page(l.page_folder, &missing);
  if (l.page_folder.empty()) {
    log_line(0, "Web terminal: the page is not installed; only the WebSocket is served");
  } else if (!missing.empty()) {
    log_line(0, "Web terminal: page files missing from %s: %s", l.page_folder.c_str(), missing.c_str());
  }
  l.shared = std::move(shared);
  return 0;
}

void web_listener_stop(WebListener& l) { l.stop.signal(); }

int web_connections() { return g_connections.now(); }

bool web_connections_ended(int timeout_ms) { return g_connections.wait_none(timeout_ms); }

void web_listener_run(WebListener& l) {
  while (!system_going_down()) {
    const int64_t wait_s = log_due_refusals(false);
    const int timeout_ms = wait_s < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait_s, 3600) * 1000);
    Socket s;
    std::string peer;
    const ListenEvent event = wait_for_caller(l.socket.get(), l.stop, timeout_ms, &s, &peer);
    if (event == ListenEvent::kStopped) l.stop.clear();
    if (event == ListenEvent::kStopped || event == ListenEvent::kFailed) break;
    if (event == ListenEvent::kIdle) continue;
    if (system_going_down()) break;
    if (!take_connection(peer, l.shared->settings.MaxPerIP)) {
      send_text(s.get(), http_error(503, "Retry-After: 10\r\n"), kRefusalStallMs);
      // A request already here is read first: closing on unread bytes
      // resets the connection, and the client may lose the answer.
      char drain[4096];
      if (socket_wait_readable(s.get(), 0) == 1) socket_receive(s.get(), drain, sizeof drain);
      log_refusal(peer, "too many web terminal connections from the address");
      continue;
    }
    std::shared_ptr<const WebShared> shared = l.shared;
    auto conn = std::make_shared<Socket>(std::move(s));
    if (start_thread([conn, peer, shared] {
          ConnectionSlot slot(peer);
          serve_connection(std::move(*conn), peer, *shared);
        }) != 0) {
      ConnectionSlot undo(peer);
      log_line(0, "Web terminal: cannot start a connection thread for %s", peer.c_str());
    }
  }
  log_due_refusals(true);
}

}  // namespace tarq
