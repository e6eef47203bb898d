// Several callers move through the menus at once while the sysop republishes
// the configuration and reloads the strings: every caller keeps getting whole
// prompts, and the ThreadSanitizer build sees the shared state they read.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/socket.h"
#include "menu_fixture.h"
#include "menus/menu_engine.h"
#include "session/string_table.h"

namespace tarq::menu_test {
namespace {

class MenuConcurrency : public MenuSession {};

struct Caller {
  testing_support::LoopbackPair pair;
  std::unique_ptr<Context> context = std::make_unique<Context>();
  std::thread thread;
  std::string seen;

  bool expect_count(const std::string& text, size_t count) {
    char buf[4096];
    auto occurrences = [&] {
      size_t n = 0;
      for (size_t at = 0; (at = seen.find(text, at)) != std::string::npos; at += text.size()) ++n;
      return n;
    };
    while (occurrences() < count) {
      if (socket_wait_readable(pair.client.get(), 5000) != 1) return false;
      long n = socket_receive(pair.client.get(), buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
};

TEST_F(MenuConcurrency, CallersMoveThroughMenusWhileTheSysopReloads) {
  fb("MAIN.FB", "NOSCREEN\n\nA 1 5 SECOND\nR 1 1 ^random\n");
  fb("SECOND.FB", "NOSCREEN\n\nB 1 5 MAIN\n");
  write_file(conf_.Text + "/RANDOM.CFG", "Fair winds\r\nFollowing seas\r\n");
  constexpr int kCallers = 6;
  constexpr int kRounds = 15;
  std::vector<Caller> callers(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    Caller& k = callers[i];
    k.pair = testing_support::make_loopback_pair();
    context_init(*k.context, 20 + i);
    Context& c = *k.context;
    c.socket = k.pair.server.get();
    c.telnet.output_binary = 1;
    c.logged_on = 1;
    c.user.handle = "Caller " + std::to_string(i);
    c.user.security_level = 10;
    c.user.daily_minutes = 1000;
    c.user.page_length = 0;
    c.times.logon_ms = c.times.last_input_ms = monotonic_ms();
    k.thread = std::thread([&c] { run_hangup_point(c, [](Context& s) { run_menu(s, "MAIN"); }); });
  }
  std::atomic<bool> done{false};
  std::thread sysop;
  // However the test ends, the callers hang up and every thread is joined.
  struct Cleanup {
    std::vector<Caller>& callers;
    std::atomic<bool>& done;
    std::thread& sysop;
    ~Cleanup() {
      for (Caller& k : callers) shutdown(k.pair.client.get(), SHUT_RDWR);
      for (Caller& k : callers)
        if (k.thread.joinable()) k.thread.join();
      done = true;
      if (sysop.joinable()) sysop.join();
    }
  } cleanup{callers, done, sysop};
  sysop = std::thread([&] {
    while (!done) {
      conf_.BBSName = conf_.BBSName == "Harbour" ? "Lighthouse" : "Harbour";
      config_publish(conf_);
      load_string_tables();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  // Each round: to SECOND, back to MAIN, a random saying and its pause.
  for (int round = 1; round <= kRounds; ++round) {
    for (Caller& k : callers) socket_send_all(k.pair.client.get(), "ABR\r", 4);
    for (Caller& k : callers) {
      ASSERT_TRUE(k.expect_count("(MAIN) ", 2 * round + 1)) << k.seen.substr(k.seen.size() > 400 ? k.seen.size() - 400 : 0);
    }
  }
  for (Caller& k : callers) EXPECT_EQ(k.seen.find("MAIN.FB is missing"), std::string::npos);
}

}  // namespace
}  // namespace tarq::menu_test
