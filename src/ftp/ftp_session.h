#pragma once

#include <cstdint>
#include <string>

#include "core/platform/socket.h"

namespace tarq {

// One FTP connection from greeting to close: the commands of the one-folder
// server that offers an account its QWK packet and takes its REP packets.
// Runs on the connection's own thread; talks to nothing but its sockets, the
// user database, the packet builder and the REP import.

// Waits and limits of a connection; the server fills them from TARQ.INI,
// tests shorten them.
struct FtpSessionLimits {
  int idle_ms = 300000;          // the longest wait for a byte of the next command
  int data_connect_ms = 30000;   // for the client to open a passive data connection
  int upload_wait_ms = 120000;   // the longest wait for the next bytes of an upload
  int64_t upload_limit = 52428800;  // a larger upload is refused, not imported
  std::string passive_address;   // announced by PASV; empty: the control connection's local address
  int passive_low = 0;           // passive ports; 0 (or high < low): the system picks
  int passive_high = 0;
};

// Runs the connection on `control` from `peer` (the client's numeric
// address) until QUIT, the idle time-out, the third failed login, a read
// error or until `stop_fd` (an eventfd; -1 for none) becomes readable.
// Closes every socket it opened and leaves no files behind.
void run_ftp_session(Socket control, const std::string& peer, const FtpSessionLimits& limits, int stop_fd);

}  // namespace tarq
