#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/socket.h"
#include "core/platform/wakeup.h"
#include "ssh/ssh_keys.h"

namespace tarq {

// The SSH listener: each connection gets a thread of its own that runs the
// handshake and the authentication, then hands the caller to a channel of
// the board (admit_raw_caller, the same channels, node count and
// per-address limit as telnet) and relays between the SSH channel and the
// session's end of a socketpair. Only a session channel with a pty and a
// shell is granted: exec, subsystems, port forwarding, agent and X11
// forwarding are refused.
//
// Authentication: the user name NEW (or one of [SSH] LoginNames) takes no
// password and reaches the board's Login: prompt; any other name is an
// account that authenticates by its board password (password or
// keyboard-interactive), under the same turn-taking and bounded check as a
// telnet login, and then starts its session past the Login:/Password:
// prompts (the session still makes every other logon check).
struct SshListener {
  Socket socket;
  WakeFd stop;  // ssh_listener_stop signals it
  int port = 0;
  std::vector<HostKey> keys;
  void* bind = nullptr;  // the library's listener state, holding the host keys
};

// Loads or makes the host keys in `key_folder` and binds `port` (0 picks a
// free one) at `bind_address` (empty: every address). 0; or -1 with the
// reason in `error`.
int ssh_listener_open(SshListener& listener, int port, const std::string& bind_address,
                      const std::string& key_folder, std::string& error);

// Accepts connections until ssh_listener_stop or the system goes down.
void ssh_listener_run(SshListener& listener);
void ssh_listener_stop(SshListener& listener);
// Frees what ssh_listener_open took (after ssh_listener_run returned).
void ssh_listener_close(SshListener& listener);

// Connection threads still running, and a wait (up to timeout_ms) for none.
int running_ssh_connections();
bool wait_ssh_connections_ended(int timeout_ms);

// The user name a client sent, as the board takes it: printable bytes only
// (a name cannot forge lines of BBS.LOG), at most the 40 a Login: prompt
// takes. Empty for none.
std::string ssh_user_name(const char* sent);

// True when the SSH user name `user` asks for the Login: prompt rather than
// an account: NEW, or one of the names in `login_names` (separated by spaces
// or commas), ignoring case.
bool is_ssh_login_name(std::string_view user, std::string_view login_names);

// Connections still in their handshake or authentication, which hold a
// thread but no channel yet: at most `total` at once, and at most
// `per_address` from one address (0: no limit per address).
class HandshakeSlots {
 public:
  HandshakeSlots(int total, int per_address) : total_(total), per_address_(per_address) {}
  // Takes a slot for `peer`; false when a limit is reached.
  bool take(const std::string& peer);
  void give_back(const std::string& peer);
  void set_limits(int total, int per_address);

 private:
  std::mutex lock_;
  int total_;
  int per_address_;
  int used_ = 0;
  std::map<std::string, int> by_address_;
};

}  // namespace tarq
