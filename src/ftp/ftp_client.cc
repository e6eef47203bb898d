#include "ftp/ftp_client.h"

#include <algorithm>
#include <fcntl.h>

#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr size_t kClientChunk = 16384;
constexpr int kFtpQuitWaitMs = 5000;

// `wait_ms`, cut to what is left before the deadline(s); 0 when past one.
int bounded(int wait_ms, int64_t deadline_ms, int64_t transfer_deadline_ms = 0) {
  int64_t left = wait_ms;
  const int64_t now = monotonic_ms();
  for (int64_t d : {deadline_ms, transfer_deadline_ms})
    if (d > 0) left = std::min(left, d - now);
  return static_cast<int>(std::max<int64_t>(left, 0));
}

void fail(FtpConnection& c, const char* why) {
  c.last_code = -1;
  c.last_text = why;
}

// Reads the next reply into the record; its code, or -1 ("connection lost").
int read_reply(FtpConnection& c, int wait_ms) {
  if (!c.control.valid()) {
    fail(c, "connection lost");
    return -1;
  }
  for (;;) {
    while (!c.pending.empty()) {
      const char byte = c.pending.front();
      c.pending.erase(0, 1);
      if (std::optional<FtpReply> r = c.reader.feed(byte)) {
        c.last_code = r->code;
        c.last_text = std::move(r->text);
        return c.last_code;
      }
    }
    const int wait = bounded(wait_ms, c.deadline_ms);
    char buf[512];
    long got = -1;
    if (wait > 0 && socket_wait_readable(c.control.get(), wait) > 0) got = socket_receive(c.control.get(), buf, sizeof buf);
    if (got <= 0) {
      c.reader.reset();
      fail(c, "connection lost");
      return -1;
    }
    c.pending.assign(buf, static_cast<size_t>(got));
  }
}

bool is_2xx(int code) { return code >= 200 && code <= 299; }
bool is_1xx(int code) { return code >= 100 && code <= 199; }

// A data connection being set up: the passive socket, or the listener that
// the server connects to in active mode.
struct DataLink {
  Socket socket;
  Socket listener;
};

// Passive: EPSV, then PASV. Both connect to the address the control
// connection reached: an announced address is never trusted (it may point
// the transfer at another machine).
bool open_passive(FtpConnection& c, DataLink& link) {
  const std::string host = socket_peer_address(c.control.get());
  if (host.empty()) return false;
  const int connect_ms = bounded(c.waits.reply_ms, c.deadline_ms);
  if (ftp_command(c, "EPSV") == 229) {
    if (std::optional<int> port = parse_epsv_port(c.last_text)) {
      link.socket = socket_connect(host, *port, connect_ms);
      return link.socket.valid();
    }
  }
  if (c.last_code < 0) return false;
  if (ftp_command(c, "PASV") != 227) return false;
  std::optional<FtpPassiveAddress> a = parse_pasv_reply(c.last_text);
  if (!a) return false;
  link.socket = socket_connect(host, a->port, connect_ms);
  return link.socket.valid();
}

// Active: a listener on the control connection's own address (IPv4 only),
// announced with PORT.
bool open_active(FtpConnection& c, DataLink& link) {
  const std::string local = socket_local_address(c.control.get());
  if (local.find(':') != std::string::npos) return false;
  link.listener = listen_tcp(0, local);
  if (!link.listener.valid()) return false;
  std::optional<std::string> arg = ftp_port_argument(local, socket_local_port(link.listener.get()));
  if (!arg) return false;
  return is_2xx(ftp_command(c, "PORT " + *arg));
}

bool open_data(FtpConnection& c, DataLink& link, bool passive) {
  return passive ? open_passive(c, link) : open_active(c, link);
}

// After the transfer command was accepted: the server's connection in
// active mode.
bool finish_data(FtpConnection& c, DataLink& link) {
  if (link.socket.valid()) return true;
  link.socket = socket_accept(link.listener.get(), bounded(c.waits.accept_ms, c.deadline_ms));
  link.listener.reset();
  return link.socket.valid();
}

// The end of a transfer whose data connection is closed: the final reply.
int64_t final_reply(FtpConnection& c, int64_t bytes) {
  return is_2xx(read_reply(c, c.waits.reply_ms)) ? bytes : -1;
}

}  // namespace

int ftp_connect(FtpConnection& c, const std::string& host, int port, std::string& error) {
  c.control.reset();
  c.pending.clear();
  c.reader.reset();
  c.host = cut(host, 80);
  c.control = socket_connect(host, port, bounded(c.waits.reply_ms, c.deadline_ms));
  if (!c.control.valid()) {
    fail(c, "connection lost");
    error = format("cannot connect to %s:%d", host.c_str(), port);
    return -1;
  }
  if (!is_2xx(read_reply(c, c.waits.reply_ms))) {
    error = c.last_text;
    c.control.reset();
    return -1;
  }
  return 0;
}

int ftp_command(FtpConnection& c, const std::string& command) {
  if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    fail(c, "command refused: it holds a line break");
    return -1;
  }
  if (!c.control.valid()) {
    fail(c, "connection lost");
    return -1;
  }
  const std::string line = cut(command, 1098) + "\r\n";
  const int stall = std::max(1, bounded(c.waits.reply_ms, c.deadline_ms));
  if (socket_send_all(c.control.get(), line.data(), line.size(), stall) < 0) {
    fail(c, "connection lost");
    return -1;
  }
  return read_reply(c, c.waits.reply_ms);
}

int ftp_login(FtpConnection& c, const std::string& user, const std::string& password) {
  int code = ftp_command(c, "USER " + user);
  if (code == 331 || code == 332) code = ftp_command(c, "PASS " + password);
  if (!is_2xx(code)) return -1;
  ftp_command(c, "TYPE I");
  return 0;
}

int64_t ftp_get(FtpConnection& c, const std::string& remote, const std::string& local, bool passive) {
  const int64_t transfer_deadline = c.waits.transfer_ms > 0 ? monotonic_ms() + c.waits.transfer_ms : 0;
  DataLink link;
  if (!open_data(c, link, passive)) return -1;
  const int code = ftp_command(c, "RETR " + remote);
  if (!is_1xx(code)) return code == 450 || code == 550 ? -2 : -1;
  if (!finish_data(c, link)) {
    read_reply(c, c.waits.reply_ms);
    return -1;
  }
  UniqueFd file = open_fd(local, O_WRONLY | O_CREAT | O_TRUNC);
  bool ok = file.valid();
  int64_t bytes = 0;
  std::string buf(kClientChunk, '\0');
  while (ok) {
    const int wait = bounded(c.waits.data_ms, c.deadline_ms, transfer_deadline);
    if (wait <= 0 || socket_wait_readable(link.socket.get(), wait) <= 0) {
      ok = false;
      break;
    }
    const long got = socket_receive(link.socket.get(), buf.data(), buf.size());
    if (got == 0) break;
    if (got < 0 || write_at(file.get(), buf.data(), static_cast<size_t>(got), bytes) != got) {
      ok = false;
      break;
    }
    bytes += got;
  }
  // Closing the data connection early tells the server the transfer ended.
  link.socket.reset();
  file.reset();
  const int64_t result = final_reply(c, bytes);
  if (!ok || result < 0) {
    if (!ok && c.last_code >= 0) c.last_text = format("transfer failed after %lld bytes; %s",
                                                      static_cast<long long>(bytes), c.last_text.c_str());
    file_delete(local);
    return -1;
  }
  return result;
}

int64_t ftp_put(FtpConnection& c, const std::string& local, const std::string& remote, bool passive) {
  const int64_t transfer_deadline = c.waits.transfer_ms > 0 ? monotonic_ms() + c.waits.transfer_ms : 0;
  UniqueFd file = open_fd(local, O_RDONLY);
  if (!file.valid()) return -1;
  DataLink link;
  if (!open_data(c, link, passive)) return -1;
  if (!is_1xx(ftp_command(c, "STOR " + remote))) return -1;
  if (!finish_data(c, link)) {
    read_reply(c, c.waits.reply_ms);
    return -1;
  }
  int64_t bytes = 0;
  std::string buf(kClientChunk, '\0');
  bool ok = true;
  for (;;) {
    const int64_t got = read_at(file.get(), buf.data(), buf.size(), bytes);
    if (got < 0) ok = false;
    if (got <= 0) break;
    const int stall = bounded(c.waits.data_ms, c.deadline_ms, transfer_deadline);
    if (stall <= 0 || socket_send_all(link.socket.get(), buf.data(), static_cast<size_t>(got), stall) != got) {
      ok = false;
      break;
    }
    bytes += got;
  }
  link.socket.reset();
  const int64_t result = final_reply(c, bytes);
  return ok ? result : -1;
}

void ftp_quit(FtpConnection& c) {
  if (!c.control.valid()) return;
  const std::string line = "QUIT\r\n";
  if (socket_send_all(c.control.get(), line.data(), line.size(), kFtpQuitWaitMs) >= 0)
    read_reply(c, std::min(c.waits.reply_ms, kFtpQuitWaitMs));
  c.control.reset();
}

}  // namespace tarq
