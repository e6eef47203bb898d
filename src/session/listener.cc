#include "session/listener.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/listen_wait.h"
#include "core/platform/log.h"
#include "core/platform/running_count.h"
#include "core/platform/thread.h"
#include "session/context.h"
#include "session/refusal_log.h"
#include "session/session_driver.h"

namespace tarq {

namespace {

RunningCount g_sessions;

// Refused callers may not read: the line is small enough for any socket
// buffer, and the send gives up quickly rather than hold the listener.
constexpr int kRefusalStallMs = 1000;

void session_thread(Context* c) {
  session_driver(*c);
  c->in_use = 0;
  g_sessions.ended();
}

}  // namespace

int listener_open(Listener& l, int port, const std::string& bind_address) {
  l.socket = listen_tcp(port, bind_address);
  if (!l.socket.valid()) {
    set_telnet_port_in_use(true);
    return -1;
  }
  set_telnet_port_in_use(false);
  l.port = socket_local_port(l.socket.get());
  return 0;
}

void listener_stop(Listener& l) { l.stop.signal(); }

const char* refusal_reason(int reason) {
  return reason == kRefusedPerAddress ? "too many connections from the address" : "no free channel";
}

const char* refusal_text(int reason) {
  if (reason == kRefusedPerAddress) return "Too many connections from your address. Please call back later.\r\n";
  return "All lines are busy. Please call back later.\r\n";
}

int pick_channel(const std::string& peer, int nodes, int max_per_ip) {
  nodes = std::clamp(nodes, 1, kMaxChannel);
  int free_channel = kRefusedNoChannel;
  int same_address = 0;
  for (int ch = 1; ch <= nodes; ++ch) {
    ChannelInfo info = channel_info(ch);
    if (!info.occupied) {
      if (free_channel < 0) free_channel = ch;
    } else if (info.remote_address == peer) {
      ++same_address;
    }
  }
  if (max_per_ip > 0 && same_address >= max_per_ip) return kRefusedPerAddress;
  return free_channel;
}

namespace {

// Telnet, SSH and web listeners admit callers on threads of their own; the
// pick of a channel and its taking are one step under this lock, so two
// callers never get the same channel or pass the per-address limit together.
std::mutex g_admission_lock;

int admit(Socket socket, const std::string& peer, const RawCaller* raw) {
  const Config& conf = cfg();
  std::unique_lock<std::mutex> admission(g_admission_lock);
  int ch = pick_channel(peer, conf.Nodes, conf.MaxPerIP);
  if (ch < 0) {
    admission.unlock();
    const char* line = refusal_text(ch);
    socket_send_all(socket.get(), line, strlen(line), kRefusalStallMs);
    return ch;
  }
  Context& c = channel_context_create(ch);
  context_init(c, ch);
  socket_set_nodelay(socket.get());
  c.local = 0;
  set_remote_address(c, peer);
  if (raw != nullptr) {
    c.transport.raw = true;
    c.transport.via = raw->via;
    c.transport.login_handle = raw->login_handle;
    // Nothing to negotiate: both directions are 8-bit clean, so neither CR
    // NUL padding nor its removal applies.
    c.telnet.peer_binary = 1;
    c.telnet.output_binary = 1;
    c.terminal.type = clean_terminal_type(raw->terminal_type);
    apply_window_size(c, raw->columns, raw->rows);
  }
  c.socket = socket.release();
  c.in_use = 1;
  admission.unlock();
  g_sessions.started();
  Context* cp = &c;
  if (start_thread([cp] { session_thread(cp); }) != 0) {
    Socket closing(c.socket);
    c.socket = -1;
    close_message_queue(c);
    c.in_use = 0;
    g_sessions.ended();
    log_line(0, "Cannot start a session thread for %s", peer.c_str());
    return kNotStarted;
  }
  return ch;
}

}  // namespace

int admit_caller(Socket socket, const std::string& peer) { return admit(std::move(socket), peer, nullptr); }

int admit_raw_caller(Socket socket, const RawCaller& caller) { return admit(std::move(socket), caller.peer, &caller); }

void set_caller_window(int channel, int columns, int rows) {
  if (channel < 1 || channel > kMaxChannel) return;
  Context* c = channel_context(channel);
  if (c == nullptr || !c->in_use.load()) return;
  // A size out of range travels as 0 and leaves that dimension as it is.
  const bool cols_ok = columns >= kWindowMinColumns && columns <= kWindowMaxSize;
  const bool rows_ok = rows >= kWindowMinRows && rows <= kWindowMaxSize;
  if (!cols_ok && !rows_ok) return;
  c->pending_window = static_cast<uint32_t>(cols_ok ? columns : 0) << 16 | static_cast<uint32_t>(rows_ok ? rows : 0);
  wake_session(*c);
}

void listener_run(Listener& l) {
  // Refusals are logged through the summary, timed on the monotonic clock;
  // the wait wakes when a summary falls due.
  RefusalLog refusals;
  auto now = [] { return monotonic_ms() / 1000; };
  auto write = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log_text(0, line);
  };
  while (!system_going_down()) {
    int64_t wait_s = refusals.next_due(now());
    int timeout_ms = wait_s < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait_s, 3600) * 1000);
    Socket s;
    std::string peer;
    const ListenEvent event = wait_for_caller(l.socket.get(), l.stop, timeout_ms, &s, &peer);
    write(refusals.due(now()));
    if (event == ListenEvent::kStopped) l.stop.clear();
    if (event == ListenEvent::kStopped || event == ListenEvent::kFailed) break;
    if (event == ListenEvent::kIdle) continue;
    if (system_going_down()) break;
    int ch = admit_caller(std::move(s), peer);
    if (ch == kRefusedNoChannel || ch == kRefusedPerAddress) {
      std::string line = refusals.refused(peer, refusal_reason(ch), now());
      if (!line.empty()) log_text(0, line);
    }
  }
  write(refusals.flush(now()));
}

int running_sessions() { return g_sessions.now(); }

bool wait_sessions_ended(int timeout_ms) { return g_sessions.wait_none(timeout_ms); }

}  // namespace tarq
