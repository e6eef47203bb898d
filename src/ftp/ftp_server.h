#pragma once

#include <string>

#include "ftp/ftp_session.h"

namespace tarq {

// The FTP server of the board: a listener on its own port and a thread for
// each connection, with a cap on connections overall and per address.

struct FtpServerSettings {
  int port = 0;                 // 0 picks a free one (tests)
  std::string bind_address;     // empty: every IPv6 and IPv4 address
  int max_connections = 32;     // connections at once; more are turned away
  int max_per_address = 8;      // connections at once from one address
  FtpSessionLimits session;
};

// The settings TARQ.INI gives ([FTP], and [Telnet] Bind).
FtpServerSettings ftp_settings_from_config();

// Starts the server from TARQ.INI: 0 when [FTP] Port is 0 or less
// (disabled), 1 when listening, -1 when the port cannot be taken. Logs
// "FTP server listening on port %d" or "Unable to start the FTP server on
// port %d".
int ftp_server_start();

// The same with explicit settings (tests, benchmarks). Only one server runs
// at a time: a second start fails.
int ftp_server_start(const FtpServerSettings& settings);

// The port the running server listens on; 0 when none runs.
int ftp_server_port();

// Connections being served now.
int ftp_server_connections();

// Stops accepting, tells every connection to end and waits up to wait_ms for
// them. True when all ended.
bool ftp_server_stop(int wait_ms);

// What the accept loop decides for a new connection given the connections
// from the same address and overall: 0 admit, else the reason it is refused.
enum : int { kFtpAdmit = 0, kFtpTooMany = 1, kFtpTooManyFromAddress = 2 };
int ftp_admission(int from_address, int overall, const FtpServerSettings& settings);

}  // namespace tarq
