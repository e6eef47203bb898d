#include "ftp/ftp_server.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/listen_wait.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "core/platform/thread.h"
#include "core/platform/wakeup.h"

namespace tarq {

namespace {

constexpr int kAcceptWaitMs = 500;
constexpr int64_t kRefusalLogEveryMs = 60000;  // refused connections are summed up this often

// What the accept loop and the connection threads share; connection threads
// hold it so it outlives a stop that gave up waiting for them.
struct ServerState {
  FtpServerSettings settings;
  Socket listener;
  WakeFd stop;
  int port = 0;
  std::mutex lock;
  std::condition_variable ended;
  std::map<std::string, int> per_address;
  int connections = 0;
  bool accept_loop_running = false;
  int refused = 0;
  int64_t refusal_logged_ms = -kRefusalLogEveryMs;
};

std::mutex server_lock;
std::shared_ptr<ServerState> running;

void note_refusal(ServerState& s, const std::string& peer, int reason) {
  ++s.refused;
  const int64_t now = monotonic_ms();
  if (now - s.refusal_logged_ms < kRefusalLogEveryMs) return;
  log_line(0, "FTP connection from %s refused: %s (%d refused since the last note)", peer.c_str(),
           reason == kFtpTooManyFromAddress ? "too many from that address" : "too many connections", s.refused);
  s.refused = 0;
  s.refusal_logged_ms = now;
}

void connection_ended(ServerState& s, const std::string& peer) {
  std::lock_guard<std::mutex> hold(s.lock);
  if (--s.per_address[peer] <= 0) s.per_address.erase(peer);
  --s.connections;
  s.ended.notify_all();
}

void accept_loop(std::shared_ptr<ServerState> state) {
  ServerState& s = *state;
  for (;;) {
    Socket socket;
    std::string peer;
    const ListenEvent event = wait_for_caller(s.listener.get(), s.stop, kAcceptWaitMs, &socket, &peer);
    if (event == ListenEvent::kStopped || event == ListenEvent::kFailed) break;
    if (event == ListenEvent::kIdle) continue;
    int reason;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      reason = ftp_admission(s.per_address.count(peer) ? s.per_address[peer] : 0, s.connections, s.settings);
      if (reason == kFtpAdmit) {
        ++s.per_address[peer];
        ++s.connections;
      } else {
        note_refusal(s, peer, reason);
      }
    }
    if (reason != kFtpAdmit) {
      static const char kBusy[] = "421 Too many connections; try again later\r\n";
      socket_send_all(socket.get(), kBusy, sizeof kBusy - 1, 1000);
      continue;
    }
    const int fd = socket.release();
    if (start_thread([state, fd, peer] {
          run_ftp_session(Socket(fd), peer, state->settings.session, state->stop.fd());
          connection_ended(*state, peer);
        }) != 0) {
      Socket(fd).reset();
      connection_ended(s, peer);
      log_line(0, "FTP connection from %s dropped: no thread could be started", peer.c_str());
    }
  }
  std::lock_guard<std::mutex> hold(s.lock);
  s.accept_loop_running = false;
  s.ended.notify_all();
}

}  // namespace

int ftp_admission(int from_address, int overall, const FtpServerSettings& settings) {
  if (settings.max_connections > 0 && overall >= settings.max_connections) return kFtpTooMany;
  if (settings.max_per_address > 0 && from_address >= settings.max_per_address) return kFtpTooManyFromAddress;
  return kFtpAdmit;
}

FtpServerSettings ftp_settings_from_config() {
  const Config& c = cfg();
  FtpServerSettings s;
  s.port = c.FTP.Port;
  s.bind_address = c.Bind;
  s.max_connections = c.FTP.MaxConnections;
  s.max_per_address = c.FTP.MaxPerIP;
  if (c.FTP.IdleTimeout > 0) s.session.idle_ms = c.FTP.IdleTimeout * 1000;
  s.session.passive_address = c.FTP.PassiveAddress;
  s.session.passive_low = c.FTP.PassivePortLow;
  s.session.passive_high = c.FTP.PassivePortHigh;
  return s;
}

int ftp_server_start() {
  const FtpServerSettings settings = ftp_settings_from_config();
  if (settings.port <= 0) return 0;
  return ftp_server_start(settings);
}

int ftp_server_start(const FtpServerSettings& settings) {
  std::lock_guard<std::mutex> hold(server_lock);
  if (running) return -1;
  auto state = std::make_shared<ServerState>();
  state->settings = settings;
  state->listener = listen_tcp(settings.port, settings.bind_address);
  state->port = state->listener.valid() ? socket_local_port(state->listener.get()) : -1;
  if (!state->listener.valid() || state->port <= 0 || !state->stop.valid()) {
    log_line(0, "Unable to start the FTP server on port %d", settings.port);
    return -1;
  }
  state->accept_loop_running = true;
  if (start_thread([state] { accept_loop(state); }) != 0) {
    log_line(0, "Unable to start the FTP server on port %d", settings.port);
    return -1;
  }
  log_line(0, "FTP server listening on port %d", state->port);
  running = std::move(state);
  return 1;
}

int ftp_server_port() {
  std::lock_guard<std::mutex> hold(server_lock);
  return running ? running->port : 0;
}

int ftp_server_connections() {
  std::shared_ptr<ServerState> s;
  {
    std::lock_guard<std::mutex> hold(server_lock);
    s = running;
  }
  if (!s) return 0;
  std::lock_guard<std::mutex> hold(s->lock);
  return s->connections;
}

bool ftp_server_stop(int wait_ms) {
  std::shared_ptr<ServerState> s;
  {
    std::lock_guard<std::mutex> hold(server_lock);
    s = std::move(running);
    running.reset();
  }
  if (!s) return true;
  s->stop.signal();
  std::unique_lock<std::mutex> hold(s->lock);
  return s->ended.wait_for(hold, std::chrono::milliseconds(wait_ms),
                           [&s] { return !s->accept_loop_running && s->connections == 0; });
}

}  // namespace tarq
