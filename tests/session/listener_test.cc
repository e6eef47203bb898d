#include "session/listener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "loopback_pair.h"
#include "services_scope.h"
#include "session/context.h"
#include "session/input.h"
#include "session/output.h"

namespace tarq {
namespace {

using testing_support::read_until;

// Channels 1-3 of the process-wide table, busy with given addresses.
class PickChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int ch = 1; ch <= 3; ++ch) {
      Context& c = channel_context_create(ch);
      saved_.push_back(c.in_use.load());
      c.in_use = 0;
    }
  }
  void TearDown() override {
    for (int ch = 1; ch <= 3; ++ch) channel_context(ch)->in_use = saved_[ch - 1];
  }
  void occupy(const std::vector<std::string>& addresses) {
    for (int ch = 1; ch <= 3; ++ch) {
      Context& c = *channel_context(ch);
      const std::string& a = addresses[ch - 1];
      set_remote_address(c, a);
      c.in_use = a.empty() ? 0 : 1;
    }
  }
  std::vector<int> saved_;
};

TEST_F(PickChannelTest, LowestFreeChannelAndPerAddressLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> busy;  // address on channels 1-3, "" free
    int nodes;
    int max_per_ip;
    std::string peer;
    int expect;
  };
  const std::string a = "198.51.100.1", b = "2001:db8::5";
  const Case cases[] = {
      {"all free", {"", "", ""}, 3, 0, a, 1},
      {"lowest free", {a, "", ""}, 3, 0, a, 2},
      {"gap is taken first", {a, "", b}, 3, 0, b, 2},
      {"all busy", {a, b, a}, 3, 0, b, kRefusedNoChannel},
      {"only Nodes channels count", {a, b, ""}, 2, 0, b, kRefusedNoChannel},
      {"address at its limit", {a, a, ""}, 3, 2, a, kRefusedPerAddress},
      {"other address still admitted", {a, a, ""}, 3, 2, b, 3},
      {"below the limit", {a, "", ""}, 3, 2, a, 2},
      {"no limit when 0", {a, a, ""}, 3, 0, a, 3},
  };
  for (const Case& tc : cases) {
    occupy(tc.busy);
    EXPECT_EQ(pick_channel(tc.peer, tc.nodes, tc.max_per_ip), tc.expect) << tc.name;
  }
}

// Callers admitted by admit_raw_caller into a session that reports what it
// was given and echoes each key until 'q'.
class RawCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-raw-XXXXXX";
    dir_ = mkdtemp(tmpl);
    Config conf;
    config_set_defaults(conf);
    conf.Data = dir_;
    conf.Nodes = 2;
    conf.MaxPerIP = 1;
    config_publish(conf);
    file_lock_init(dir_);
    log_set_folder(dir_);
    services_.emplace([](Services& table) {
      table.session = [](Context& c) {
        put_textf(c, "[%s %dx%d raw=%d via=%s login=%s]", c.terminal.type.c_str(), c.terminal.width,
                  c.terminal.height, c.transport.raw ? 1 : 0, c.transport.via.c_str(),
                  c.transport.login_handle.c_str());
        flush_output(c);
        for (;;) {
          const int key = get_screen_key(c);
          if (key == kWindowResized) {
            put_textf(c, "[resized %dx%d]", c.terminal.width, c.terminal.height);
          } else if (key == 'q') {
            return;
          } else if (key >= 0 && key < 256) {
            const char byte = static_cast<char>(key);
            put_bytes(c, &byte, 1);
          }
          flush_output(c);
        }
      };
    });
  }
  void TearDown() override {
    EXPECT_TRUE(wait_sessions_ended(5000));
    services_.reset();
    log_set_folder("");
    std::string cmd = "rm -rf " + dir_;
    (void)system(cmd.c_str());
  }
  // Admits a caller from `peer`; the test keeps the relay's end.
  int admit(const std::string& peer, Socket& relay_end) {
    Socket session_end;
    EXPECT_EQ(0, socket_pair(&relay_end, &session_end));
    RawCaller caller;
    caller.peer = peer;
    caller.terminal_type = "xterm-256color\x1b[2J";
    caller.columns = 120;
    caller.rows = 40;
    caller.via = "SSH";
    caller.login_handle = "WANDA";
    return admit_raw_caller(std::move(session_end), caller);
  }

  std::string dir_;
  std::optional<testing_support::ServicesScope> services_;
};

TEST_F(RawCallerTest, BytesPassWithoutTelnetLayerAndWindowChangesReachTheSession) {
  Socket relay;
  const int ch = admit("203.0.113.7", relay);
  ASSERT_GE(ch, 1);
  std::string got;
  // The terminal type loses its control bytes; nothing is negotiated first.
  ASSERT_TRUE(read_until(relay.get(), got, "]"));
  EXPECT_EQ(got, "[xterm-256color[2J 120x40 raw=1 via=SSH login=WANDA]");

  // 0xFF is a byte like any other both ways; CR LF arrives as one CR, which
  // goes back without telnet's NUL.
  const std::string keys = "\xff\x01" "a\r\n" "b";
  ASSERT_EQ(static_cast<long>(keys.size()), socket_send_all(relay.get(), keys.data(), keys.size()));
  got.clear();
  ASSERT_TRUE(read_until(relay.get(), got, "b"));
  EXPECT_EQ(got, std::string("\xff\x01" "a\r" "b"));

  struct Case {
    int columns, rows;
    const char* shown;  // what the session says, "" when nothing changed
  };
  const Case cases[] = {
      {100, 30, "[resized 100x30]"},
      {100, 30, ""},                // the same size: no redraw
      {5, 50, "[resized 100x50]"},  // columns out of range keep theirs
      {2000, 3, ""},                // both out of range: ignored
  };
  for (const Case& tc : cases) {
    set_caller_window(ch, tc.columns, tc.rows);
    got.clear();
    if (*tc.shown != 0) {
      ASSERT_TRUE(read_until(relay.get(), got, "]"));
      EXPECT_EQ(got, tc.shown);
    } else {
      // The size travels beside the bytes, so a key sent after it may come
      // first; a key echoed alone shows that nothing was redrawn.
      ASSERT_EQ(1, socket_send_all(relay.get(), ".", 1));
      ASSERT_TRUE(read_until(relay.get(), got, "."));
      EXPECT_EQ(got, ".") << tc.columns << "x" << tc.rows;
      EXPECT_EQ(testing_support::read_available(relay.get(), 200), "");
    }
  }
  ASSERT_EQ(1, socket_send_all(relay.get(), "q", 1));
}

TEST_F(RawCallerTest, LimitsAreTelnetsAndAClosedRelayHangsTheSessionUp) {
  Socket first, second, third;
  ASSERT_GE(admit("198.51.100.9", first), 1);
  // One call per address: the second gets the telnet refusal on its socket.
  EXPECT_EQ(kRefusedPerAddress, admit("198.51.100.9", second));
  std::string got;
  EXPECT_TRUE(read_until(second.get(), got, "\r\n"));
  EXPECT_EQ(got, refusal_text(kRefusedPerAddress));
  ASSERT_GE(admit("198.51.100.10", third), 1);
  Socket fourth;
  EXPECT_EQ(kRefusedNoChannel, admit("198.51.100.11", fourth));
  // The relay going away ends both sessions without a key.
  first.reset();
  third.reset();
}

}  // namespace
}  // namespace tarq
