#include "ssh/ssh_server.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>

#include <algorithm>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/listen_wait.h"
#include "core/platform/log.h"
#include "core/platform/running_count.h"
#include "core/platform/thread.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/listener.h"
#include "session/refusal_log.h"
#include "users/login_guard.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace tarq {

namespace {

// Password tries one connection gets before it is closed (OpenSSH asks
// three times by default).
constexpr int kMaxAuthFailures = 4;
// Handshakes in progress at once: a few per channel, at least this many.
constexpr int kMinHandshakeSlots = 16;
constexpr int kPollStepMs = 1000;
constexpr size_t kUserNameMax = 40;  // as the Login: prompt takes it
constexpr size_t kRelayChunk = 16384;
constexpr const char* kPasswordPrompt = "Password: ";
constexpr const char* kIssueBanner =
    "Log in as \"new\" to reach the board's Login: prompt (sign up there), or with your handle and board password.\n";

RunningCount g_connections;

HandshakeSlots g_handshakes(kMinHandshakeSlots, 0);

// Refused SSH callers, summarised as the telnet listener does; connection
// threads add to it, the listener thread writes the summaries.
std::mutex g_refusals_lock;
RefusalLog g_refusals;

void handshake_limits(HandshakeSlots& slots) {
  const Config& conf = cfg();
  slots.set_limits(std::max(kMinHandshakeSlots, 2 * conf.Nodes), conf.MaxPerIP > 0 ? 2 * conf.MaxPerIP : 0);
}

// One SSH connection from accept to close; lives on its thread's stack.
struct SshConnection {
  ssh_session session = nullptr;
  std::string peer;
  int64_t deadline_ms = 0;  // the session must have started by then

  std::string user;         // the SSH user name of the last authentication request
  bool authenticated = false;
  std::string handle;       // the account proven by password; empty: the Login: prompt
  int failures = 0;
  bool banner_sent = false;

  ssh_channel channel = nullptr;
  std::string terminal_type;
  int columns = 80, rows = 24;
  bool shell = false;

  int board_channel = 0;  // from admit_raw_caller once the shell starts
  Socket relay;           // our end of the session's socketpair
  bool finished = false;  // either side closed

  ssh_server_callbacks_struct server_cb{};
  ssh_channel_callbacks_struct channel_cb{};
};

// Waits for the attempt's turn without holding anything; a turn past the
// connection's deadline ends the wait there (the check then fails).
bool wait_turn(const SshConnection& conn, int account) {
  const int64_t turn = login_attempt_turn(conn.peer, account);
  for (int64_t now = monotonic_ms(); now < turn; now = monotonic_ms()) {
    if (now >= conn.deadline_ms || system_going_down()) return false;
    sleep_ms(static_cast<int>(std::min<int64_t>(turn - now, 250)));
  }
  return true;
}

// The board password check of a telnet login: in turn, bounded, and the
// result counted for the address and the account.
bool password_accepted(SshConnection& conn, const std::string& user, std::string_view password) {
  UserRecord record;
  const int number = find_user(std::string(trim(user)));
  const bool known = number > 0 && load_user(number, record) == 0;
  const int account = known ? record.number : 0;
  if (!wait_turn(conn, account)) return false;
  bool ok = false;
  bool upgraded = false;
  if (known) {
    PasswordCheckTurn slot;
    const bool legacy = password_is_legacy(record);
    ok = check_password_and_upgrade(record, password);
    upgraded = ok && legacy;
  }
  login_result(conn.peer, account, ok);
  if (!known) {
    log_line(0, "Unknown user '%s' from %s (SSH)", user.c_str(), conn.peer.c_str());
  } else if (!ok) {
    log_line(0, "Invalid password for %s from %s (SSH)", record.handle.c_str(), conn.peer.c_str());
  } else {
    if (upgraded) save_user(record);
    conn.handle = record.handle;
  }
  return ok;
}

// Enough failed tries: the connection ends at the loop's next turn.
int after_failure(SshConnection& conn) {
  if (++conn.failures >= kMaxAuthFailures) conn.finished = true;
  return SSH_AUTH_DENIED;
}

int on_auth_none(ssh_session session, const char* user, void* data) {
  SshConnection& conn = *static_cast<SshConnection*>(data);
  conn.user = ssh_user_name(user);
  if (!is_ssh_login_name(conn.user, cfg().SSH.LoginNames)) {
    // Once, before the client asks for a password: how to reach the board.
    if (!conn.banner_sent && session) {
      conn.banner_sent = true;
      if (ssh_string banner = ssh_string_from_char(kIssueBanner)) {
        ssh_send_issue_banner(session, banner);
        ssh_string_free(banner);
      }
    }
    return SSH_AUTH_DENIED;
  }
  conn.authenticated = true;
  conn.handle.clear();
  return SSH_AUTH_SUCCESS;
}

int on_auth_password(ssh_session, const char* user, const char* password, void* data) {
  SshConnection& conn = *static_cast<SshConnection*>(data);
  conn.user = ssh_user_name(user);
  if (is_ssh_login_name(conn.user, cfg().SSH.LoginNames)) return on_auth_none(nullptr, user, data);
  if (!password_accepted(conn, conn.user, password ? password : "")) return after_failure(conn);
  conn.authenticated = true;
  return SSH_AUTH_SUCCESS;
}

// Keyboard-interactive: one hidden "Password: " prompt, then the same check.
// Every other message the callbacks leave gets the library's refusal.
int on_message(ssh_session session, ssh_message msg, void* data) {
  SshConnection& conn = *static_cast<SshConnection*>(data);
  if (ssh_message_type(msg) != SSH_REQUEST_AUTH || ssh_message_subtype(msg) != SSH_AUTH_METHOD_INTERACTIVE) {
    return 1;
  }
  if (!ssh_message_auth_kbdint_is_response(msg)) {
    const char* user = ssh_message_auth_user(msg);
    conn.user = ssh_user_name(user);
    if (is_ssh_login_name(conn.user, cfg().SSH.LoginNames)) {
      on_auth_none(session, user, data);
      ssh_message_auth_reply_success(msg, 0);
      return 0;
    }
    const char* prompts[] = {kPasswordPrompt};
    char echo[] = {0};
    ssh_message_auth_interactive_request(msg, "", "", 1, prompts, echo);
    return 0;
  }
  const char* answer = ssh_userauth_kbdint_getnanswers(session) == 1 ? ssh_userauth_kbdint_getanswer(session, 0)
                                                                      : nullptr;
  if (answer && password_accepted(conn, conn.user, answer)) {
    conn.authenticated = true;
    ssh_message_auth_reply_success(msg, 0);
    return 0;
  }
  after_failure(conn);
  ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
  return 1;
}

int on_channel_data(ssh_session, ssh_channel, void* data, uint32_t length, int is_stderr, void* user) {
  SshConnection& conn = *static_cast<SshConnection*>(user);
  if (is_stderr || !conn.relay.valid()) return static_cast<int>(length);  // nothing to take it yet: dropped
  if (socket_send_all(conn.relay.get(), data, length) < 0) conn.finished = true;
  return static_cast<int>(length);
}

void on_channel_gone(ssh_session, ssh_channel, void* user) { static_cast<SshConnection*>(user)->finished = true; }

int on_pty_request(ssh_session, ssh_channel, const char* term, int width, int height, int, int, void* user) {
  SshConnection& conn = *static_cast<SshConnection*>(user);
  if (conn.shell) return -1;
  conn.terminal_type = term ? term : "";
  if (width > 0) conn.columns = width;
  if (height > 0) conn.rows = height;
  return 0;
}

int on_window_change(ssh_session, ssh_channel, int width, int height, int, int, void* user) {
  SshConnection& conn = *static_cast<SshConnection*>(user);
  if (width > 0) conn.columns = width;
  if (height > 0) conn.rows = height;
  if (conn.board_channel > 0) set_caller_window(conn.board_channel, conn.columns, conn.rows);
  return 0;
}

// The shell is the board: the caller gets a channel of it now.
int on_shell_request(ssh_session, ssh_channel, void* user) {
  SshConnection& conn = *static_cast<SshConnection*>(user);
  if (conn.shell) return 1;
  Socket ours, theirs;
  if (socket_pair(&ours, &theirs) != 0) return 1;
  conn.shell = true;
  g_handshakes.give_back(conn.peer);
  RawCaller caller;
  caller.peer = conn.peer;
  caller.terminal_type = conn.terminal_type;
  caller.columns = conn.columns;
  caller.rows = conn.rows;
  caller.via = "SSH";
  caller.login_handle = conn.handle;
  conn.relay = std::move(ours);
  conn.board_channel = admit_raw_caller(std::move(theirs), caller);
  if (conn.board_channel == kRefusedNoChannel || conn.board_channel == kRefusedPerAddress) {
    std::lock_guard<std::mutex> g(g_refusals_lock);
    const std::string line = g_refusals.refused(conn.peer, refusal_reason(conn.board_channel), monotonic_ms() / 1000);
    if (!line.empty()) log_text(0, line);
  }
  return 0;
}

// Refused outright: a command instead of the board, subsystems (sftp) and
// environment variables.
int on_exec_request(ssh_session, ssh_channel, const char*, void*) { return 1; }
int on_subsystem_request(ssh_session, ssh_channel, const char*, void*) { return 1; }
int on_env_request(ssh_session, ssh_channel, const char*, const char*, void*) { return 1; }

ssh_channel on_channel_open(ssh_session session, void* data) {
  SshConnection& conn = *static_cast<SshConnection*>(data);
  if (!conn.authenticated || conn.channel) return nullptr;  // one session channel per connection
  conn.channel = ssh_channel_new(session);
  if (!conn.channel) return nullptr;
  ssh_callbacks_init(&conn.channel_cb);
  conn.channel_cb.userdata = &conn;
  conn.channel_cb.channel_data_function = on_channel_data;
  conn.channel_cb.channel_eof_function = on_channel_gone;
  conn.channel_cb.channel_close_function = on_channel_gone;
  conn.channel_cb.channel_pty_request_function = on_pty_request;
  conn.channel_cb.channel_pty_window_change_function = on_window_change;
  conn.channel_cb.channel_shell_request_function = on_shell_request;
  conn.channel_cb.channel_exec_request_function = on_exec_request;
  conn.channel_cb.channel_subsystem_request_function = on_subsystem_request;
  conn.channel_cb.channel_env_request_function = on_env_request;
  ssh_set_channel_callbacks(conn.channel, &conn.channel_cb);
  return conn.channel;
}

// The session's output, to the caller.
int on_relay_readable(socket_t fd, int revents, void* user) {
  SshConnection& conn = *static_cast<SshConnection*>(user);
  if (!(revents & (POLLIN | POLLHUP | POLLERR))) return 0;
  char buffer[kRelayChunk];
  const long got = socket_receive(fd, buffer, sizeof buffer);
  if (got <= 0) {
    conn.finished = true;
    return 0;
  }
  if (ssh_channel_write(conn.channel, buffer, static_cast<uint32_t>(got)) != got) conn.finished = true;
  return 0;
}

void serve_connection(SshConnection& conn) {
  ssh_callbacks_init(&conn.server_cb);
  conn.server_cb.userdata = &conn;
  conn.server_cb.auth_none_function = on_auth_none;
  conn.server_cb.auth_password_function = on_auth_password;
  conn.server_cb.channel_open_request_session_function = on_channel_open;
  ssh_set_server_callbacks(conn.session, &conn.server_cb);
  ssh_set_message_callback(conn.session, on_message, &conn);
  ssh_set_auth_methods(conn.session, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);

  if (ssh_handle_key_exchange(conn.session) != SSH_OK) return;
  ssh_event event = ssh_event_new();
  if (!event) return;
  ssh_event_add_session(event, conn.session);
  bool relaying = false;
  while (!conn.finished) {
    if (!relaying && conn.relay.valid()) {
      relaying = ssh_event_add_fd(event, conn.relay.get(), POLLIN, on_relay_readable, &conn) == SSH_OK;
      if (!relaying) break;
    }
    const int64_t now = monotonic_ms();
    if (!conn.shell && (now >= conn.deadline_ms || system_going_down())) break;
    const int wait = conn.shell ? kPollStepMs : static_cast<int>(std::min<int64_t>(conn.deadline_ms - now, kPollStepMs));
    if (ssh_event_dopoll(event, wait) == SSH_ERROR) break;
    if (!ssh_is_connected(conn.session)) break;
  }
  if (relaying) ssh_event_remove_fd(event, conn.relay.get());
  ssh_event_remove_session(event, conn.session);
  ssh_event_free(event);
  // The session hangs up when its end of the pair closes.
  conn.relay.reset();
  if (conn.channel) {
    if (ssh_is_connected(conn.session) && ssh_channel_is_open(conn.channel)) {
      ssh_channel_request_send_exit_status(conn.channel, 0);
      ssh_channel_send_eof(conn.channel);
      ssh_channel_close(conn.channel);
      ssh_blocking_flush(conn.session, 2000);
    }
    ssh_channel_free(conn.channel);
    conn.channel = nullptr;
  }
}

void connection_thread(ssh_session session, std::string peer) {
  {
    SshConnection conn;
    conn.session = session;
    conn.peer = peer;
    conn.deadline_ms = monotonic_ms() + static_cast<int64_t>(std::max(1, cfg().SSH.AuthTimeout)) * 1000;
    serve_connection(conn);
    if (!conn.shell) g_handshakes.give_back(peer);
    ssh_disconnect(session);
    ssh_free(session);
  }
  g_connections.ended();
}

// Takes a connection the listener accepted: a handshake slot, the library's
// session on the socket, and a thread.
void accept_connection(SshListener& l, Socket socket, const std::string& peer) {
  handshake_limits(g_handshakes);
  if (!g_handshakes.take(peer)) {
    std::lock_guard<std::mutex> g(g_refusals_lock);
    const std::string line = g_refusals.refused(peer, "too many SSH handshakes", monotonic_ms() / 1000);
    if (!line.empty()) log_text(0, line);
    return;  // the socket closes
  }
  ssh_session session = ssh_new();
  if (!session) {
    g_handshakes.give_back(peer);
    return;
  }
  const long timeout_s = std::max(1, cfg().SSH.AuthTimeout);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout_s);
  socket_set_nodelay(socket.get());
  const int fd = socket.get();
  if (ssh_bind_accept_fd(static_cast<ssh_bind>(l.bind), session, fd) != SSH_OK) {
    log_line(0, "SSH connection from %s not taken: %s", peer.c_str(), ssh_get_error(l.bind));
    ssh_free(session);
    g_handshakes.give_back(peer);
    return;
  }
  socket.release();  // the library's session owns the descriptor now
  g_connections.started();
  if (start_thread([session, peer] { connection_thread(session, peer); }) != 0) {
    ssh_free(session);
    g_handshakes.give_back(peer);
    g_connections.ended();
    log_line(0, "Cannot start an SSH connection thread for %s", peer.c_str());
  }
}

}  // namespace

std::string ssh_user_name(const char* sent) {
  std::string name;
  for (const char* p = sent ? sent : ""; *p && name.size() < kUserNameMax; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (ch >= 0x20 && ch != 0x7f) name += static_cast<char>(ch);
  }
  return name;
}

bool is_ssh_login_name(std::string_view user, std::string_view login_names) {
  user = trim(user);
  if (user.empty()) return false;
  if (equals_nocase(user, "NEW")) return true;
  size_t at = 0;
  while (at < login_names.size()) {
    size_t end = login_names.find_first_of(" ,", at);
    if (end == std::string_view::npos) end = login_names.size();
    if (end > at && equals_nocase(login_names.substr(at, end - at), user)) return true;
    at = end + 1;
  }
  return false;
}

bool HandshakeSlots::take(const std::string& peer) {
  std::lock_guard<std::mutex> g(lock_);
  if (used_ >= total_) return false;
  int& mine = by_address_[peer];
  if (per_address_ > 0 && mine >= per_address_) {
    if (mine == 0) by_address_.erase(peer);
    return false;
  }
  ++mine;
  ++used_;
  return true;
}

void HandshakeSlots::give_back(const std::string& peer) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = by_address_.find(peer);
  if (it == by_address_.end()) return;
  --used_;
  if (--it->second <= 0) by_address_.erase(it);
}

void HandshakeSlots::set_limits(int total, int per_address) {
  std::lock_guard<std::mutex> g(lock_);
  total_ = total;
  per_address_ = per_address;
}

int ssh_listener_open(SshListener& l, int port, const std::string& bind_address, const std::string& key_folder,
                      std::string& error) {
  ssh_init();
  if (ensure_host_keys(key_folder, l.keys, error) != 0) return -1;
  ssh_bind bind = ssh_bind_new();
  if (!bind) {
    error = "the SSH library could not start";
    return -1;
  }
  for (const HostKey& key : l.keys) {
    if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, key.path.c_str()) != SSH_OK) {
      error = key.path + ": " + ssh_get_error(bind);
      ssh_bind_free(bind);
      return -1;
    }
  }
  l.socket = listen_tcp(port, bind_address);
  if (!l.socket.valid()) {
    error = format("SSH port %d IN USE", port);
    ssh_bind_free(bind);
    return -1;
  }
  l.port = socket_local_port(l.socket.get());
  l.bind = bind;
  return 0;
}

void ssh_listener_stop(SshListener& l) { l.stop.signal(); }

void ssh_listener_close(SshListener& l) {
  if (l.bind) ssh_bind_free(static_cast<ssh_bind>(l.bind));
  l.bind = nullptr;
  l.socket.reset();
}

void ssh_listener_run(SshListener& l) {
  auto now = [] { return monotonic_ms() / 1000; };
  auto write = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log_text(0, line);
  };
  while (!system_going_down()) {
    int64_t wait_s;
    {
      std::lock_guard<std::mutex> g(g_refusals_lock);
      wait_s = g_refusals.next_due(now());
    }
    // Refusals of connection threads come in without waking this wait: a
    // summary is looked for at least once a minute.
    const int timeout_ms = static_cast<int>(std::min<int64_t>(wait_s < 0 ? 60 : wait_s, 60) * 1000);
    Socket s;
    std::string peer;
    const ListenEvent event = wait_for_caller(l.socket.get(), l.stop, timeout_ms, &s, &peer);
    {
      std::lock_guard<std::mutex> g(g_refusals_lock);
      write(g_refusals.due(now()));
    }
    if (event == ListenEvent::kStopped) l.stop.clear();
    if (event == ListenEvent::kStopped || event == ListenEvent::kFailed) break;
    if (event == ListenEvent::kIdle) continue;
    if (system_going_down()) break;
    accept_connection(l, std::move(s), peer);
  }
  std::lock_guard<std::mutex> g(g_refusals_lock);
  write(g_refusals.flush(now()));
}

int running_ssh_connections() { return g_connections.now(); }

bool wait_ssh_connections_ended(int timeout_ms) { return g_connections.wait_none(timeout_ms); }

}  // namespace tarq
