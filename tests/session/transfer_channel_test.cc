#include "session/transfer_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/clock.h"
#include "input_fixture.h"

namespace tarq::input_test {
namespace {

using TransferChannel = InputSession;

std::string read_all(ByteChannel& ch, size_t want) {
  std::string got;
  uint8_t buf[64];
  const int64_t until = monotonic_ms() + 2000;
  while (got.size() < want && monotonic_ms() < until) {
    const long n = ch.read(buf, sizeof buf, 200);
    if (n < 0) break;
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return got;
}

// What the engine reads: raw bytes, IAC IAC as one 255, and the NUL after a
// CR dropped only while the caller has not agreed to BINARY.
TEST_F(TransferChannel, ReadsTheCallersBytes) {
  struct Case {
    const char* name;
    int peer_binary;
    std::string wire;
    std::string data;
  };
  const Case cases[] = {
      {"not binary", 0, std::string("A\r\0B\xff\xff\r\nC\0", 10), std::string("A\rB\xff\r\nC\0", 8)},
      {"binary", 1, std::string("A\r\0B\xff\xff\r\nC\0", 10), std::string("A\r\0B\xff\r\nC\0", 9)},
      {"data NUL after a padded CR", 0, std::string("\r\0\0", 3), std::string("\r\0", 2)},
  };
  for (const Case& c : cases) {
    SetUp();
    ctx().telnet.raw_input = 1;
    ctx().telnet.peer_binary = c.peer_binary;
    ByteChannel ch = session_channel(ctx());
    type(c.wire);
    EXPECT_EQ(read_all(ch, c.data.size()), c.data) << c.name;
  }
}

// What the caller receives: 255 doubled, and CR NUL while binary output is
// not agreed.
TEST_F(TransferChannel, WritesWithTheTelnetRules) {
  for (int binary : {0, 1}) {
    SetUp();
    ctx().telnet.output_binary = binary;
    ByteChannel ch = session_channel(ctx());
    const std::string data("\r\xffx\r\n\r", 6);
    ASSERT_TRUE(ch.write(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    ASSERT_TRUE(ch.flush());
    EXPECT_EQ(seen(), binary ? std::string("\r\xff\xffx\r\n\r", 7) : std::string("\r\0\xff\xffx\r\n\r\0", 9));
  }
}

TEST_F(TransferChannel, LocalConsoleTransfersNothing) {
  ctx().local = 1;
  int64_t bytes = 5;
  std::vector<std::string> names{"old"};
  EXPECT_EQ(transfer_send(ctx(), 'Z', {dir_ + "/x"}, &bytes), 0);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(transfer_receive(ctx(), 'Z', dir_, 50, "", &names), -1);
  EXPECT_TRUE(names.empty());
}

// A forced logoff during a transfer stops it: the caller's program gets the
// cancel sequence, the session leaves binary-transfer mode and sends its
// next colour in full.
TEST_F(TransferChannel, ForcedLogoffStopsTheTransfer) {
  ctx().forced_logoff = 1;
  ctx().output.current_color = 7;
  std::vector<std::string> names;
  const int64_t start = monotonic_ms();
  EXPECT_EQ(transfer_receive(ctx(), 'Z', dir_, 50, "", &names), -1);
  EXPECT_LT(monotonic_ms() - start, 3000);
  const std::string wire = seen();
  EXPECT_NE(wire.find(std::string(8, '\x18') + std::string(8, '\b')), std::string::npos);
  EXPECT_EQ(ctx().telnet.raw_input, 0);
  EXPECT_EQ(ctx().output.current_color, -1);
  EXPECT_EQ(ctx().forced_logoff.load(), 1);  // left for the session's next key wait
}

}  // namespace
}  // namespace tarq::input_test
