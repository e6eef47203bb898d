#include "core/platform/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;

// A connected pair over loopback: the client end and the accepted end.
struct Connection {
  Socket client;
  Socket server;
  std::string peer;
};

Connection connect_pair(const Socket& listener, const std::string& host) {
  Connection c;
  c.client = socket_connect(host, socket_local_port(listener.get()), 2000);
  if (c.client.valid()) c.server = socket_accept(listener.get(), 2000, &c.peer);
  return c;
}

TEST(Socket, DualStackListenerAcceptsBothFamiliesAndShowsPlainIpv4) {
  Socket listener = listen_tcp(0);
  ASSERT_TRUE(listener.valid());
  ASSERT_GT(socket_local_port(listener.get()), 0);
  struct Case {
    const char* host;
    const char* peer;
  };
  for (const Case& c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"}, Case{"localhost", nullptr}}) {
    SCOPED_TRACE(c.host);
    Connection conn = connect_pair(listener, c.host);
    ASSERT_TRUE(conn.client.valid());
    ASSERT_TRUE(conn.server.valid());
    if (c.peer) {
      EXPECT_EQ(c.peer, conn.peer);
      EXPECT_EQ(c.peer, socket_peer_address(conn.server.get()));
      EXPECT_EQ(c.peer, socket_local_address(conn.client.get()));
    }
    // Accepted connections are close-on-exec and blocking (doors expect that).
    EXPECT_TRUE(fcntl(conn.server.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(fcntl(conn.server.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(conn.client.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(0, socket_set_nodelay(conn.server.get()));

    EXPECT_EQ(5, socket_send_all(conn.client.get(), "hello", 5));
    ASSERT_EQ(1, socket_wait_readable(conn.server.get(), 2000));
    char buf[16];
    EXPECT_EQ(5, socket_receive(conn.server.get(), buf, sizeof buf));
    EXPECT_EQ("hello", std::string(buf, 5));
  }
}

TEST(Socket, BindAddressLimitsTheListener) {
  Socket v4 = listen_tcp(0, "127.0.0.1");
  ASSERT_TRUE(v4.valid());
  EXPECT_EQ("127.0.0.1", socket_local_address(v4.get()));
  EXPECT_FALSE(socket_connect("::1", socket_local_port(v4.get()), 1000).valid());
  EXPECT_TRUE(connect_pair(v4, "127.0.0.1").server.valid());

  Socket v6 = listen_tcp(0, "::1");
  ASSERT_TRUE(v6.valid());
  EXPECT_FALSE(socket_connect("127.0.0.1", socket_local_port(v6.get()), 1000).valid());
  EXPECT_TRUE(connect_pair(v6, "::1").server.valid());

  for (const char* bad : {"not-an-address", "999.1.1.1", "localhost"}) EXPECT_FALSE(listen_tcp(0, bad).valid()) << bad;
  EXPECT_FALSE(listen_tcp(70000).valid());
  // The port is taken while the first listener lives.
  EXPECT_FALSE(listen_tcp(socket_local_port(v4.get()), "127.0.0.1").valid());
}

TEST(Socket, WaitsEndAtTheirTimeOut) {
  Socket listener = listen_tcp(0, "127.0.0.1");
  ASSERT_TRUE(listener.valid());
  auto start = Clock::now();
  EXPECT_FALSE(socket_accept(listener.get(), 150).valid());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));

  Connection conn = connect_pair(listener, "127.0.0.1");
  ASSERT_TRUE(conn.server.valid());
  start = Clock::now();
  EXPECT_EQ(0, socket_wait_readable(conn.server.get(), 150));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
  EXPECT_EQ(-1, socket_wait_readable(-1, 0));
}

TEST(Socket, PeerCloseIsSeenAndSendingToItFailsWithoutSigpipe) {
  // No platform_init_signals here: MSG_NOSIGNAL alone must keep us alive.
  Socket listener = listen_tcp(0, "127.0.0.1");
  Connection conn = connect_pair(listener, "127.0.0.1");
  ASSERT_TRUE(conn.server.valid());
  conn.client.reset();
  EXPECT_EQ(1, socket_wait_readable(conn.server.get(), 2000));
  char buf[8];
  EXPECT_EQ(0, socket_receive(conn.server.get(), buf, sizeof buf));
  std::vector<char> data(1 << 20, 'x');
  long result = 0;
  for (int i = 0; i < 10 && result >= 0; ++i) result = socket_send_all(conn.server.get(), data.data(), data.size(), 1000);
  EXPECT_EQ(-1, result);
}

TEST(Socket, PairCarriesEveryByteBothWaysAndShowsTheClose) {
  Socket a, b;
  ASSERT_EQ(0, socket_pair(&a, &b));
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  ASSERT_EQ(256, socket_send_all(a.get(), all.data(), all.size()));
  std::string got(256, '\0');
  size_t n = 0;
  while (n < got.size() && socket_wait_readable(b.get(), 2000) == 1) {
    long r = socket_receive(b.get(), got.data() + n, got.size() - n);
    if (r <= 0) break;
    n += static_cast<size_t>(r);
  }
  EXPECT_EQ(all, got);
  ASSERT_EQ(1, socket_send_all(b.get(), "x", 1));
  char c = 0;
  ASSERT_EQ(1, socket_wait_readable(a.get(), 2000));
  EXPECT_EQ(1, socket_receive(a.get(), &c, 1));
  EXPECT_EQ('x', c);
  b.reset();
  EXPECT_EQ(1, socket_wait_readable(a.get(), 2000));
  EXPECT_EQ(0, socket_receive(a.get(), &c, 1));
  EXPECT_EQ(-1, socket_send_all(a.get(), "y", 1, 1000));
}

TEST(Socket, SendToAPeerThatDoesNotReadFailsAtTheDeadline) {
  Socket listener = listen_tcp(0, "127.0.0.1");
  Connection conn = connect_pair(listener, "127.0.0.1");
  ASSERT_TRUE(conn.server.valid());
  std::vector<char> data(64 << 20, 'x');  // far more than both socket buffers hold
  auto start = Clock::now();
  EXPECT_EQ(-1, socket_send_all(conn.server.get(), data.data(), data.size(), 300));
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Socket, ConnectFailuresAreReportedWithinTheTimeOut) {
  Socket listener = listen_tcp(0, "127.0.0.1");
  int port = socket_local_port(listener.get());
  listener.reset();  // nothing listens there now
  auto start = Clock::now();
  EXPECT_FALSE(socket_connect("127.0.0.1", port, 2000).valid());
  EXPECT_FALSE(socket_connect("no-such-host.invalid", 21, 2000).valid());
  EXPECT_FALSE(socket_connect("127.0.0.1", 0, 2000).valid());
  EXPECT_FALSE(socket_connect("", 21, 2000).valid());
  // A documentation address that never answers: the time-out ends the try.
  EXPECT_FALSE(socket_connect("192.0.2.1", 9, 300).valid());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST(SocketThreads, LargeSendArrivesWholeThroughAFullBuffer) {
  Socket listener = listen_tcp(0, "127.0.0.1");
  Connection conn = connect_pair(listener, "127.0.0.1");
  ASSERT_TRUE(conn.server.valid());
  // A small send buffer makes the sender wait for room many times.
  int small = 16384;
  setsockopt(conn.server.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::vector<char> data(8 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::vector<char> got;
  std::thread reader([&] {
    char buf[1000];  // slow, uneven reads
    while (got.size() < data.size()) {
      if (socket_wait_readable(conn.client.get(), 5000) != 1) break;
      long n = socket_receive(conn.client.get(), buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
  });
  EXPECT_EQ(static_cast<long>(data.size()), socket_send_all(conn.server.get(), data.data(), data.size()));
  reader.join();
  EXPECT_TRUE(got == data);
}

}  // namespace
}  // namespace tarq
