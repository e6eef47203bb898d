#include "ftp/ftp_session.h"

#include <fcntl.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/random.h"
#include "core/platform/thread.h"
#include "core/platform/wakeup.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "core/version.h"
#include "ftp/ftp_command.h"
#include "qwk/packet_builder.h"
#include "qwk/rep_import.h"
#include "store/user_record.h"
#include "users/login_admission.h"
#include "users/user_db.h"

namespace tarq {

namespace {

constexpr int kFailedLoginsAllowed = 3;
constexpr size_t kTransferPiece = 1 << 20;  // bytes per send or receive of a transfer
constexpr size_t kUserNameMax = 63;
constexpr int64_t kPacketFreshMs = 60000;  // a packet built for SIZE/LIST serves a RETR this soon after

// Text from the client shown back in a reply or written to BBS.LOG: control
// bytes become '?', so nothing it sends can start a new line of either.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) ch = '?';
  }
  return out;
}

struct PreparedPacket {
  QwkBuild build;
  UserRecord user;  // the record it was built for (at the level it works at here)
  int64_t built_ms = 0;
};

class Session {
 public:
  Session(Socket control, std::string peer, const FtpSessionLimits& limits, int stop_fd)
      : control_(std::move(control)), peer_(std::move(peer)), limits_(limits), stop_fd_(stop_fd) {}
  ~Session() { drop_packet(); }

  void run();

 private:
  bool reply(const std::string& line);
  bool stopping() const { return stop_fd_ >= 0 && wait_readable({stop_fd_}, 0) > 0; }
  std::optional<FtpLineReader::Line> read_line();
  // False when the connection ends after this command.
  bool dispatch(const FtpCommand& cmd);
  bool pass(const std::string& password);
  void passive(bool extended);
  void port(const std::string& argument);
  Socket open_data();
  void close_passive() {
    passive_.reset();
  }
  std::string packet_name() const { return cfg().QWKName + ".QWK"; }
  std::string work_folder() const { return join_path(cfg().Temp, format("FTP%d", account_.number)); }
  // The account as the file holds it now, at the level it works at here;
  // false when it is gone.
  bool reread_account(UserRecord& out) const;
  // Builds the packet (or takes the one a SIZE or LIST just built). False
  // when it cannot be built.
  bool prepare_packet();
  void drop_packet();
  void list(bool names_only);
  void size(const std::string& argument);
  void retr(const std::string& argument);
  void stor(const std::string& argument);

  Socket control_;
  std::string peer_;
  FtpSessionLimits limits_;
  int stop_fd_;
  FtpLineReader reader_;
  std::string user_name_;
  bool logged_in_ = false;
  UserRecord account_;
  Socket passive_;
  std::string active_address_;
  int active_port_ = 0;
  int failures_ = 0;
  std::optional<PreparedPacket> packet_;
};

bool Session::reply(const std::string& line) {
  const std::string wire = line + "\r\n";
  return socket_send_all(control_.get(), wire.data(), wire.size()) == static_cast<long>(wire.size());
}

std::optional<FtpLineReader::Line> Session::read_line() {
  const int64_t deadline = monotonic_ms() + limits_.idle_ms;
  char buffer[4096];
  for (;;) {
    if (auto line = reader_.next()) return line;
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) {
      reply("421 Idle time-out; closing the connection");
      log_line(0, "FTP connection from %s timed out", peer_.c_str());
      return std::nullopt;
    }
    const int ready = wait_readable({control_.get(), stop_fd_}, static_cast<int>(left));
    if (ready < 0 || (ready & 2)) return std::nullopt;
    if (ready == 0) continue;
    const long got = socket_receive(control_.get(), buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    reader_.feed(std::string_view(buffer, static_cast<size_t>(got)));
  }
}

void Session::run() {
  const Config& conf = cfg();
  reply(format("220 %s (%s %s FTP server) ready", conf.BBSName.c_str(), kProductName, kProductVersion));
  log_line(0, "FTP connection from %s", peer_.c_str());
  while (!stopping()) {
    const auto line = read_line();
    if (!line) break;
    if (line->too_long) {
      if (!reply("500 Command line too long")) break;
      continue;
    }
    if (!dispatch(parse_ftp_command(line->text))) break;
  }
}

bool Session::dispatch(const FtpCommand& cmd) {
  if (cmd.known == FtpVerb::kUnknown && cmd.verb.empty()) return reply("500 Empty command");
  if (!logged_in_ && !ftp_verb_before_login(cmd.known)) return reply("530 Please log in with USER and PASS");
  switch (cmd.known) {
    case FtpVerb::kUser:
      drop_packet();
      user_name_ = cmd.argument.substr(0, kUserNameMax);
      logged_in_ = false;
      return reply(format("331 Password required for %s", printable(user_name_).c_str()));
    case FtpVerb::kPass: return pass(cmd.argument);
    case FtpVerb::kQuit: reply("221 Goodbye"); return false;
    case FtpVerb::kNoop:
    case FtpVerb::kOpts:
    case FtpVerb::kType:
    case FtpVerb::kMode:
    case FtpVerb::kStru:
    case FtpVerb::kAllo: return reply("200 OK");
    case FtpVerb::kSyst: return reply("215 UNIX Type: L8");
    case FtpVerb::kFeat:
      return reply("211-Features:") && reply(" PASV") && reply(" EPSV") && reply(" SIZE") && reply("211 End");
    case FtpVerb::kPwd: return reply("257 \"/\" is the current directory");
    case FtpVerb::kCwd:
      if (cmd.argument.empty() || cmd.argument == "/" || cmd.argument == ".") {
        return reply("250 CWD command successful");
      }
      return reply(format("550 %s: no such directory", printable(cmd.argument).c_str()));
    case FtpVerb::kCdup: return reply("250 CWD command successful");
    case FtpVerb::kPasv: passive(false); return true;
    case FtpVerb::kEpsv: passive(true); return true;
    case FtpVerb::kPort: port(cmd.argument); return true;
    case FtpVerb::kList: list(false); return true;
    case FtpVerb::kNlst: list(true); return true;
    case FtpVerb::kSize: size(cmd.argument); return true;
    case FtpVerb::kRetr: retr(cmd.argument); return true;
    case FtpVerb::kStor: stor(cmd.argument); return true;
    case FtpVerb::kDele: return reply("250 OK");
    case FtpVerb::kMkd:
    case FtpVerb::kRmd:
    case FtpVerb::kRnfr:
    case FtpVerb::kRnto: return reply("550 Permission denied");
    case FtpVerb::kUnknown: break;
  }
  return reply(format("502 %s not implemented", printable(cmd.verb).c_str()));
}

bool Session::pass(const std::string& password) {
  drop_packet();
  logged_in_ = false;
  // The wait for this attempt's turn ends early when the server stops.
  auto wait_until = [this](int64_t when) {
    for (int64_t left = when - monotonic_ms(); left > 0; left = when - monotonic_ms()) {
      if (stop_fd_ >= 0 && wait_readable({stop_fd_}, static_cast<int>(std::min<int64_t>(left, 1000))) > 0) {
        return false;
      }
      if (stop_fd_ < 0) sleep_ms(static_cast<int>(std::min<int64_t>(left, 1000)));
    }
    return true;
  };
  AdmissionResult result = admit_login(user_name_, password, peer_, today_yyyymmdd(), wait_until);
  if (result.admission == Admission::kAdmitted) {
    logged_in_ = true;
    failures_ = 0;
    account_ = result.user;
    const char* node = account_.qwk_node ? " (QWKnet node)" : "";
    log_line(0, "FTP login: %s%s from %s", account_.handle.c_str(), node, peer_.c_str());
    return reply(format("230 %s logged in%s", account_.handle.c_str(), node));
  }
  log_line(0, "FTP failed login for '%s' from %s (%s)", printable(user_name_).c_str(), peer_.c_str(),
           admission_text(result.admission));
  const bool more = reply("530 Login incorrect");
  return more && ++failures_ < kFailedLoginsAllowed;
}

void Session::passive(bool extended) {
  close_passive();
  active_port_ = 0;
  active_address_.clear();
  const int low = limits_.passive_low, high = limits_.passive_high;
  if (low >= 1 && high >= low && high <= 65535) {
    const int span = high - low + 1;
    uint32_t start = 0;
    if (!random_bytes(&start, sizeof start)) start = static_cast<uint32_t>(monotonic_ms());
    for (int i = 0; i < span && !passive_.valid(); ++i) {
      passive_ = listen_tcp(low + static_cast<int>((start + static_cast<uint32_t>(i)) % static_cast<uint32_t>(span)));
    }
  } else {
    passive_ = listen_tcp(0);
  }
  const int port = passive_.valid() ? socket_local_port(passive_.get()) : -1;
  if (port <= 0) {
    close_passive();
    reply("425 Cannot open passive connection");
    return;
  }
  if (extended) {
    reply(ftp_epsv_reply(port));
    return;
  }
  const std::string address =
      limits_.passive_address.empty() ? socket_local_address(control_.get()) : limits_.passive_address;
  const std::string text = ftp_pasv_reply(address, port);
  if (text.empty()) {
    // An IPv6 control connection has no PASV form; EPSV serves it.
    close_passive();
    reply("425 Cannot open passive connection");
    return;
  }
  reply(text);
}

void Session::port(const std::string& argument) {
  close_passive();
  const auto target = parse_ftp_port(argument);
  if (!target || target->port <= 1023) {
    reply("501 Bad PORT command");
    return;
  }
  if (target->address != peer_) {
    reply("504 PORT must point at your own address");
    return;
  }
  active_address_ = target->address;
  active_port_ = target->port;
  reply("200 PORT command successful");
}

Socket Session::open_data() {
  if (passive_.valid()) {
    // Only the client on the control connection may take the data
    // connection; anyone else who connects first is turned away.
    const int64_t deadline = monotonic_ms() + limits_.data_connect_ms;
    for (int64_t left = limits_.data_connect_ms; left > 0; left = deadline - monotonic_ms()) {
      std::string from;
      Socket data = socket_accept(passive_.get(), static_cast<int>(left), &from);
      if (!data.valid()) break;
      if (from == peer_) {
        close_passive();
        return data;
      }
      log_line(0, "FTP data connection from %s refused (control connection from %s)", from.c_str(), peer_.c_str());
    }
    close_passive();
    return Socket();
  }
  if (active_port_ > 0) {
    Socket data = socket_connect(active_address_, active_port_, limits_.data_connect_ms);
    active_port_ = 0;
    active_address_.clear();
    return data;
  }
  return Socket();
}

bool Session::reread_account(UserRecord& out) const {
  if (load_user(account_.number, out) != 0 || out.handle.empty()) return false;
  out.security_level = remote_security_level(out, cfg().AllowRemoteSysop != 0);
  return true;
}

bool Session::prepare_packet() {
  if (packet_ && monotonic_ms() - packet_->built_ms < kPacketFreshMs) return true;
  drop_packet();
  PreparedPacket made;
  if (!reread_account(made.user)) return false;
  const std::string parent = work_folder();
  if (!make_folders(parent)) return false;
  auto build = build_qwk_packet(made.user, made.user.qwk_node != 0, parent);
  if (!build) return false;
  made.build = std::move(*build);
  made.built_ms = monotonic_ms();
  packet_ = std::move(made);
  return true;
}

void Session::drop_packet() {
  if (packet_) discard_qwk_packet(packet_->build);
  packet_.reset();
}

void Session::list(bool names_only) {
  const std::string name = packet_name();
  // The listing shows the packet's real size; building it now also serves
  // the RETR that usually follows.
  int64_t bytes = 0;
  if (!names_only && prepare_packet() && !packet_->build.packet_path.empty()) {
    bytes = std::max<int64_t>(0, file_length(packet_->build.packet_path));
  }
  if (!reply("150 Opening data connection for directory list")) return;
  Socket data = open_data();
  if (!data.valid()) {
    reply("425 Cannot open data connection");
    return;
  }
  const std::string line = (names_only ? name : ftp_list_line(name, bytes)) + "\r\n";
  const bool sent = socket_send_all(data.get(), line.data(), line.size()) == static_cast<long>(line.size());
  data.reset();
  reply(sent ? "226 Transfer complete" : "426 Transfer aborted");
}

void Session::size(const std::string& argument) {
  if (!ftp_names_file(argument, packet_name())) {
    reply("550 No such file");
    return;
  }
  if (!prepare_packet()) {
    reply("451 Unable to create QWK packet");
    return;
  }
  const int64_t bytes = packet_->build.packet_path.empty() ? 0 : file_length(packet_->build.packet_path);
  reply(format("213 %lld", static_cast<long long>(std::max<int64_t>(0, bytes))));
}

void Session::retr(const std::string& argument) {
  const std::string name = packet_name();
  if (!ftp_names_file(argument, name)) {
    close_passive();
    reply(format("550 %s: only %s may be downloaded here", printable(argument).c_str(), name.c_str()));
    return;
  }
  if (!prepare_packet()) {
    close_passive();
    reply("451 Unable to create QWK packet");
    return;
  }
  PreparedPacket packet = std::move(*packet_);
  packet_.reset();
  // The packet's files go on every path below.
  struct Discard {
    const QwkBuild& build;
    ~Discard() { discard_qwk_packet(build); }
  } discard{packet.build};
  if (packet.build.count == 0 || packet.build.packet_path.empty()) {
    commit_qwk_packet(packet.user, packet.build);
    close_passive();
    reply("550 No new messages");
    return;
  }
  UniqueFd file = open_fd(packet.build.packet_path, O_RDONLY);
  const int64_t length = file.valid() ? fd_length(file.get()) : -1;
  if (length < 0) {
    close_passive();
    reply("451 Unable to create QWK packet");
    return;
  }
  reply(format("150 Opening BINARY data connection for %s (%lld bytes, %d messages)", name.c_str(),
               static_cast<long long>(length), packet.build.count));
  Socket data = open_data();
  if (!data.valid()) {
    reply("426 Transfer aborted");
    return;
  }
  std::vector<char> buffer(kTransferPiece);
  int64_t sent = 0;
  while (sent < length) {
    const int64_t got = read_at(file.get(), buffer.data(), buffer.size(), sent);
    if (got <= 0) break;
    if (socket_send_all(data.get(), buffer.data(), static_cast<size_t>(got)) != got) break;
    sent += got;
  }
  data.reset();
  if (sent != length) {
    reply("426 Transfer aborted");
    return;
  }
  commit_qwk_packet(packet.user, packet.build);
  reply("226 Transfer complete");
  log_line(0, "FTP: %s downloaded %s (%d messages)", packet.user.handle.c_str(), name.c_str(), packet.build.count);
}

void Session::stor(const std::string& argument) {
  if (!ftp_is_rep_name(argument)) {
    close_passive();
    reply(format("553 Only QWK reply packets (%s.REP) may be uploaded", cfg().QWKName.c_str()));
    return;
  }
  drop_packet();
  const std::string parent = work_folder();
  const std::string folder = make_folders(parent) ? make_unique_folder(parent, "UP") : std::string();
  if (folder.empty()) {
    close_passive();
    reply("451 Unable to receive the upload");
    return;
  }
  struct Remove {
    const std::string& folder;
    ~Remove() { remove_tree(folder); }
  } remove{folder};
  const std::string path = join_path(folder, "UPLOAD.REP");
  UniqueFd file = open_fd(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.valid()) {
    close_passive();
    reply("451 Unable to receive the upload");
    return;
  }
  reply(format("150 Opening BINARY data connection for %s", printable(ftp_file_name(argument)).c_str()));
  Socket data = open_data();
  if (!data.valid()) {
    reply("425 Cannot open data connection");
    return;
  }
  std::vector<char> buffer(kTransferPiece);
  int64_t received = 0;
  bool complete = false, too_large = false, failed = false;
  while (!complete && !too_large && !failed) {
    if (socket_wait_readable(data.get(), limits_.upload_wait_ms) <= 0) {
      failed = true;
      break;
    }
    const long got = socket_receive(data.get(), buffer.data(), buffer.size());
    if (got < 0) failed = true;
    if (got == 0) complete = true;
    if (got <= 0) break;
    if (received + got > limits_.upload_limit) {
      too_large = true;
      break;
    }
    if (write_at(file.get(), buffer.data(), static_cast<size_t>(got), received) != got) failed = true;
    received += got;
  }
  data.reset();
  file.reset();
  if (too_large) {
    log_line(0, "FTP upload from %s refused: more than %lld bytes", account_.handle.c_str(),
             static_cast<long long>(limits_.upload_limit));
    reply(format("552 Upload larger than %lld bytes; not imported", static_cast<long long>(limits_.upload_limit)));
    return;
  }
  if (failed) {
    reply("426 Transfer aborted; not imported");
    return;
  }
  UserRecord user;
  if (!reread_account(user)) {
    reply("451 The account is no longer available");
    return;
  }
  const RepImportResult result = import_rep(user, user.qwk_node != 0, path, now_seconds());
  reply(format("%d %s", result.ok ? 226 : 451, result.text.c_str()));
}

}  // namespace

void run_ftp_session(Socket control, const std::string& peer, const FtpSessionLimits& limits, int stop_fd) {
  Session session(std::move(control), peer, limits, stop_fd);
  session.run();
}

}  // namespace tarq
