#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "core/platform/clock.h"
#include "core/platform/socket.h"
#include "ftp/ftp_client.h"

namespace tarq::ftp_client_test {

// A control connection played by a script: the greeting, then one answer per
// command line ("" answers nothing). Serves one connection.
class ScriptedHub {
 public:
  using Answer = std::function<std::string(const std::string& line)>;

  ScriptedHub(std::string greeting, Answer answer) {
    listener_ = listen_tcp(0, "127.0.0.1");
    port_ = socket_local_port(listener_.get());
    thread_ = std::thread([this, greeting, answer] {
      Socket s = socket_accept(listener_.get(), 5000);
      if (!s.valid()) return;
      if (!greeting.empty()) socket_send_all(s.get(), greeting.data(), greeting.size());
      std::string line;
      char c;
      while (socket_wait_readable(s.get(), 3000) > 0 && socket_receive(s.get(), &c, 1) == 1) {
        if (c != '\n') {
          line += c;
          continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
        const std::string reply = answer(line);
        if (reply == "close") return;
        if (!reply.empty()) socket_send_all(s.get(), reply.data(), reply.size());
        line.clear();
      }
    });
  }
  ~ScriptedHub() { finish(); }
  int port() const { return port_; }
  // The lines received, once the client closed the connection.
  const std::vector<std::string>& lines() {
    finish();
    return lines_;
  }

 private:
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

  Socket listener_;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::string> lines_;
};

FtpConnection quick() {
  FtpConnection c;
  c.waits.reply_ms = 300;
  c.waits.data_ms = 300;
  c.waits.accept_ms = 300;
  return c;
}

TEST(FtpClient, ConnectReportsSilenceRefusalAndNobodyListening) {
  {
    ScriptedHub hub("", [](const std::string&) { return std::string(); });
    FtpConnection c = quick();
    std::string error;
    const int64_t start = monotonic_ms();
    EXPECT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), -1);
    EXPECT_LT(monotonic_ms() - start, 2000);
    EXPECT_EQ(error, "connection lost");
    EXPECT_EQ(c.last_code, -1);
    EXPECT_FALSE(c.control.valid());
  }
  {
    ScriptedHub hub("421-Too many users\r\n421 Try later\r\n", [](const std::string&) { return std::string(); });
    FtpConnection c = quick();
    std::string error;
    EXPECT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), -1);
    EXPECT_EQ(error, "421 Try later");
    EXPECT_FALSE(c.control.valid());
  }
  {
    Socket taken = listen_tcp(0, "127.0.0.1");
    const int port = socket_local_port(taken.get());
    taken.reset();  // nobody listens there now
    FtpConnection c = quick();
    std::string error;
    EXPECT_EQ(ftp_connect(c, "127.0.0.1", port, error), -1);
    EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

TEST(FtpClient, LoginSendsThePasswordOnlyWhenAskedAndRefusesSmuggledLines) {
  ScriptedHub hub("220 hub\r\n", [](const std::string& line) -> std::string {
    if (line.rfind("USER ", 0) == 0) return line == "USER node" ? "331 Password please\r\n" : "530 No\r\n";
    if (line == "PASS s3cret") return "230 In\r\n";
    if (line == "TYPE I") return "200 Binary\r\n";
    if (line == "QUIT") return "221 Bye\r\n";
    return "500 What\r\n";
  });
  FtpConnection c = quick();
  std::string error;
  ASSERT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), 0);
  EXPECT_EQ(ftp_login(c, "node", "s3cret"), 0);
  EXPECT_EQ(ftp_command(c, "CWD in\r\nDELE x"), -1);
  EXPECT_EQ(ftp_command(c, std::string("CWD a\0b", 7)), -1);
  EXPECT_EQ(c.last_code, -1);
  EXPECT_EQ(ftp_command(c, "NOOP"), 500);
  ftp_quit(c);
  EXPECT_FALSE(c.control.valid());
  ftp_quit(c);  // closed already: nothing
  EXPECT_EQ(hub.lines(), (std::vector<std::string>{"USER node", "PASS s3cret", "TYPE I", "NOOP", "QUIT"}));
}

TEST(FtpClient, ACommandUnansweredFailsAsConnectionLostWithinItsWait) {
  ScriptedHub hub("220 hub\r\n", [](const std::string&) { return std::string(); });
  FtpConnection c = quick();
  std::string error;
  ASSERT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), 0);
  const int64_t start = monotonic_ms();
  EXPECT_EQ(ftp_command(c, "NOOP"), -1);
  EXPECT_EQ(c.last_text, "connection lost");
  EXPECT_LT(monotonic_ms() - start, 2000);
  ftp_quit(c);
}

TEST(FtpClient, TheOverallDeadlineCutsEveryWait) {
  ScriptedHub hub("220 hub\r\n", [](const std::string&) { return std::string(); });
  FtpConnection c;  // the default waits: a minute per reply
  std::string error;
  ASSERT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), 0);
  c.deadline_ms = monotonic_ms() + 300;
  const int64_t start = monotonic_ms();
  EXPECT_EQ(ftp_get(c, "X.QWK", "/nonexistent/never", true), -1);
  EXPECT_LT(monotonic_ms() - start, 3000);
  ftp_quit(c);
}

TEST(FtpClient, PassiveDataGoesToTheControlHostWhateverTheHubAnnounces) {
  // The hub announces an address far away; the data connection still goes to
  // the address the control connection reached.
  Socket data = listen_tcp(0, "127.0.0.1");
  const int data_port = socket_local_port(data.get());
  std::thread sender([&data] {
    Socket s = socket_accept(data.get(), 5000);
    if (s.valid()) socket_send_all(s.get(), "PACKET", 6);
  });
  ScriptedHub hub("220 hub\r\n", [data_port](const std::string& line) -> std::string {
    if (line == "EPSV") return "500 Unknown\r\n";
    if (line == "PASV")
      return "227 Entering Passive Mode (198,51,100,7," + std::to_string(data_port / 256) + "," +
             std::to_string(data_port % 256) + ")\r\n";
    if (line == "RETR HUB.QWK") return "150 Here\r\n226 Done\r\n";
    return "500 What\r\n";
  });
  FtpConnection c = quick();
  std::string error;
  ASSERT_EQ(ftp_connect(c, "127.0.0.1", hub.port(), error), 0);
  const std::string local = testing::TempDir() + "ftp_client_test_hub.qwk";
  EXPECT_EQ(ftp_get(c, "HUB.QWK", local, true), 6);
  sender.join();
  ftp_quit(c);
  std::remove(local.c_str());
}

}  // namespace tarq::ftp_client_test
