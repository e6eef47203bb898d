#pragma once

#include <cstdint>
#include <string>

#include "core/platform/socket.h"
#include "ftp/ftp_reply.h"

namespace tarq {

// A small FTP client for network call-outs: a control connection, login,
// passive (EPSV, then PASV) or active (PORT) data connections, binary RETR
// and STOR, QUIT. Everything blocks, bounded by the waits below and by an
// overall deadline. One connection belongs to one thread. Failures are
// reported by results only; the last reply stays in the record for the
// caller's log line. Sockets a failed operation opened are closed before it
// returns.

struct FtpWaits {
  int reply_ms = 60000;      // for each piece of a reply
  int data_ms = 120000;      // for each chunk of a transfer
  int accept_ms = 30000;     // for the server to connect in active mode
  int transfer_ms = 0;       // for one whole transfer; 0 none
};

struct FtpConnection {
  Socket control;
  int last_code = -1;     // -1 after a failure to send or to read
  std::string last_text;  // at most kFtpReplyTextMax bytes
  std::string host;       // as given to ftp_connect
  FtpWaits waits;
  // Monotonic milliseconds (monotonic_ms) past which every wait ends; 0 none.
  int64_t deadline_ms = 0;
  // Bytes read after the last reply.
  std::string pending;
  FtpReplyReader reader;
};

// Connects to host:port (every address the resolver gives, in order) and
// reads the greeting. 0 when connected and it is 2xx; -1 with `error` set to
// "cannot connect to %s:%d" when no address accepts the connection, or to the
// greeting when it is not 2xx (the socket is then closed).
int ftp_connect(FtpConnection& c, const std::string& host, int port, std::string& error);

// Sends one command line (CR LF added) and returns the reply code; -1 when
// sending or reading fails, and for a command that holds CR, LF or NUL
// (a name from elsewhere must not smuggle a second command in).
int ftp_command(FtpConnection& c, const std::string& command);

// USER, then PASS when asked for (331, 332); the last reply must be 2xx.
// Then TYPE I (its reply ignored). 0 or -1.
int ftp_login(FtpConnection& c, const std::string& user, const std::string& password);

// Fetches `remote` into the file `local` (created or replaced). Bytes
// received; -2 when the server answers RETR with 450 or 550 (no such file);
// -1 on any other failure, a local file that cannot be created or written
// included (the partial file is then removed).
int64_t ftp_get(FtpConnection& c, const std::string& remote, const std::string& local, bool passive);

// Stores the file `local` as `remote`. Bytes sent, or -1.
int64_t ftp_put(FtpConnection& c, const std::string& local, const std::string& remote, bool passive);

// Sends QUIT (the reply is waited for briefly and ignored) and closes the
// control connection; nothing when it is closed already.
void ftp_quit(FtpConnection& c);

}  // namespace tarq
