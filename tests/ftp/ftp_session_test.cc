#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "../qwk/qwk_fixture.h"
#include "core/platform/socket.h"
#include "ftp/ftp_server.h"
#include "users/login_guard.h"
#include "users/passwords.h"

namespace tarq::qwk_test {
namespace {

// A client of our own over the platform's sockets: one command, one reply.
class Client {
 public:
  explicit Client(int port) : s_(socket_connect("127.0.0.1", port, 5000)) {}
  bool connected() const { return s_.valid(); }
  std::string line() {
    for (;;) {
      const size_t lf = buffer_.find("\r\n");
      if (lf != std::string::npos) {
        std::string out = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 2);
        return out;
      }
      if (socket_wait_readable(s_.get(), 10000) <= 0) return "(time-out)";
      char chunk[4096];
      const long got = socket_receive(s_.get(), chunk, sizeof chunk);
      if (got <= 0) return "(closed)";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }
  std::string cmd(const std::string& text) {
    const std::string wire = text + "\r\n";
    socket_send_all(s_.get(), wire.data(), wire.size());
    return line();
  }
  // EPSV's data connection.
  Socket data() {
    const std::string reply = cmd("EPSV");
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("\\|\\|\\|(\\d+)\\|"))) return Socket();
    return socket_connect("127.0.0.1", std::stoi(m[1]), 5000);
  }

 private:
  Socket s_;
  std::string buffer_;
};

std::string drain(int fd) {
  std::string out;
  char chunk[65536];
  while (socket_wait_readable(fd, 10000) > 0) {
    const long got = socket_receive(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  return out;
}

class FtpSession : public QwkBoard {
 protected:
  void SetUp() override {
    QwkBoard::SetUp();
    reset_login_guard();
    for (int n : {alice, bob}) {
      ASSERT_EQ(update_user(n, [](UserRecord& r) { return set_password(r, "SECRET"); }), 0);
    }
    settings_.session.upload_limit = 4096;
    settings_.session.data_connect_ms = 5000;
  }
  void TearDown() override {
    EXPECT_TRUE(ftp_server_stop(10000));
    reset_login_guard();
    QwkBoard::TearDown();
  }
  void start() { ASSERT_EQ(ftp_server_start(settings_), 1); }
  Client logged_in(const std::string& who) {
    Client c(ftp_server_port());
    EXPECT_EQ(c.line().substr(0, 4), "220 ");
    EXPECT_EQ(c.cmd("USER " + who).substr(0, 4), "331 ");
    EXPECT_EQ(c.cmd("PASS secret").substr(0, 4), "230 ");
    return c;
  }
  std::string store(Client& c, const std::string& name, const std::string& bytes) {
    Socket data = c.data();
    const std::string opening = c.cmd("STOR " + name);
    if (opening.substr(0, 4) != "150 ") return opening;
    socket_send_all(data.get(), bytes.data(), bytes.size());
    data.reset();
    return c.line();
  }
  // Files left under Temp (the account's FTP folders themselves may stay).
  int files_left() {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/temp")) n += e.is_regular_file();
    return n;
  }
  FtpServerSettings settings_;
};

TEST_F(FtpSession, PacketDownloadMovesPointersOnlyAfterTheTransfer) {
  start();
  post(kPublic, bob, "Bob", "First light", "Hello from Bob\r\n");
  post(kPublic, bob, "Bob", "Second light", "Again\r\n");
  Client c = logged_in("Alice");

  const std::string size = c.cmd("SIZE TESTBBS.QWK");
  ASSERT_EQ(size.substr(0, 4), "213 ");
  ASSERT_GT(std::stoll(size.substr(4)), 0);

  Socket data = c.data();
  const std::string opening = c.cmd("RETR testbbs.qwk");
  ASSERT_TRUE(std::regex_search(opening, std::regex("^150 .*\\(" + size.substr(4) + " bytes, 2 messages\\)$")))
      << opening;
  const std::string packet = drain(data.get());
  EXPECT_EQ(c.line(), "226 Transfer complete");
  EXPECT_EQ(packet.size(), std::stoull(size.substr(4)));
  write_file(dir_ + "/got.qwk", packet);
  const auto files = unzip(dir_ + "/got.qwk");
  const auto messages = read_all(files.at("MESSAGES.DAT"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].subject, "First light");

  EXPECT_EQ(c.cmd("SIZE TESTBBS.QWK"), "213 0");
  data = c.data();
  EXPECT_EQ(c.cmd("RETR TESTBBS.QWK"), "550 No new messages");
  EXPECT_EQ(files_left(), 0);
}

TEST_F(FtpSession, UploadsAreImportedAtOnceAndOversizedOnesRefused) {
  start();
  Client c = logged_in("Bob");
  const std::string rep = read_file(rep_file(message_file({{2, 0, "All", "Bob", "Over the wire"}})));
  ASSERT_LT(rep.size(), 4096u);
  EXPECT_EQ(store(c, "REPLY.ZIP", rep), "553 Only QWK reply packets (TESTBBS.REP) may be uploaded");
  EXPECT_EQ(store(c, "whatever.rep", rep), "226 1 message(s) posted, 0 email(s) sent, 0 skipped");
  EXPECT_EQ(titles(kPublic), std::vector<std::string>{"Over the wire"});

  // Past the limit: refused, and nothing of it imported.
  std::string big = read_file(rep_file(message_file({{2, 0, "All", "Bob", "Too big"}})));
  big += std::string(5000, 'z');
  EXPECT_TRUE(std::regex_search(store(c, "big.rep", big), std::regex("^552 .*not imported$")));
  EXPECT_EQ(titles(kPublic), std::vector<std::string>{"Over the wire"});
  // A packet that is no REP is answered 451 with the import's reason.
  EXPECT_EQ(store(c, "junk.rep", "not a zip").substr(0, 4), "451 ");
  EXPECT_EQ(c.cmd("NOOP"), "200 OK");
  EXPECT_EQ(files_left(), 0);
}

TEST_F(FtpSession, PassivePortsStayInTheRangeAndSkipABusyPort) {
  settings_.session.passive_low = 0;
  Socket probe = listen_tcp(0);
  const int low = socket_local_port(probe.get());
  probe.reset();
  settings_.session.passive_low = low;
  settings_.session.passive_high = low + 10;
  start();
  Socket busy = listen_tcp(low + 3);
  Client c = logged_in("Alice");
  std::vector<int> seen;
  for (int i = 0; i < 30; ++i) {
    const std::string reply = c.cmd(i % 2 ? "EPSV" : "PASV");
    std::smatch m;
    int port = -1;
    if (std::regex_search(reply, m, std::regex("\\|\\|\\|(\\d+)\\|"))) {
      port = std::stoi(m[1]);
    } else if (std::regex_search(reply, m, std::regex("127,0,0,1,(\\d+),(\\d+)\\)$"))) {
      port = std::stoi(m[1]) * 256 + std::stoi(m[2]);
    }
    ASSERT_GE(port, low) << reply;
    ASSERT_LE(port, low + 10) << reply;
    if (busy.valid()) {
      EXPECT_NE(port, low + 3);
    }
    seen.push_back(port);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1);  // a random start, not one port
}

TEST_F(FtpSession, CapsTurnAwayConnectionsBeyondTheLimits) {
  const FtpServerSettings caps{0, "", 3, 2, {}};
  struct Case {
    int from_address, overall, want;
  };
  for (const Case& c : {Case{0, 0, kFtpAdmit}, Case{1, 2, kFtpAdmit}, Case{2, 2, kFtpTooManyFromAddress},
                        Case{0, 3, kFtpTooMany}, Case{5, 9, kFtpTooMany}}) {
    EXPECT_EQ(ftp_admission(c.from_address, c.overall, caps), c.want) << c.from_address << " " << c.overall;
  }
  EXPECT_EQ(ftp_admission(100, 100, FtpServerSettings{0, "", 0, 0, {}}), kFtpAdmit);

  settings_.max_per_address = 2;
  settings_.session.idle_ms = 60000;
  start();
  Client a(ftp_server_port()), b(ftp_server_port()), c(ftp_server_port());
  EXPECT_EQ(a.line().substr(0, 4), "220 ");
  EXPECT_EQ(b.line().substr(0, 4), "220 ");
  EXPECT_EQ(c.line(), "421 Too many connections; try again later");
  EXPECT_EQ(ftp_server_connections(), 2);
  // Stopping ends connections that wait for a command.
  EXPECT_TRUE(ftp_server_stop(10000));
  EXPECT_EQ(a.line(), "(closed)");
}

}  // namespace
}  // namespace tarq::qwk_test
