#pragma once

// A board in a temporary folder and a telnet caller on a loopback socket for
// the logon tests. The session runs on its own thread under the session's
// return point, as the session driver runs a call (a dropped line ends it by
// hang-up); the test reads the caller's screen and types.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "../session/loopback_pair.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "menus/menu_engine.h"
#include "session/context.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/string_table.h"
#include "users/login.h"
#include "users/login_guard.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace tarq::logon_test {

// The whole call as the program composes it: login, the menus, the logoff.
inline void whole_call(Context& c) {
  const std::string start_menu = login(c);
  if (c.hung_up) return;
  run_menu(c, start_menu);
  logoff(c, false);
}

class LogonBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tarq-logon-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    for (const char* sub : {"main", "text", "data", "scripts"}) std::filesystem::create_directory(dir + "/" + sub);
    config_set_defaults(conf);
    conf.Main = dir + "/main";
    conf.Text = dir + "/text";
    conf.Data = dir + "/data";
    conf.Scripts = dir + "/scripts";
    conf.BBSName = "Harbour Light";
    conf.SysOp = "Ada Quill";
    conf.NewUserSL = 10;
    conf.NewUserTime = 60;
    conf.InactivityTimeout = 0;
    conf.NetLowTime = conf.NetHighTime = "00:00";
    conf.HeartCodes[0] = HeartColor{0, 7, 0};
    publish();
    // The built-in strings, whatever tables an earlier test loaded.
    publish_string_tables(std::make_shared<StringTables>());
    file_lock_init(conf.Data);
    reset_login_guard();  // failures of earlier cases would delay this one
    log_set_folder(conf.Data);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void publish() { config_publish(conf); }

  std::string read(const std::string& relative) const {
    std::ifstream in(dir + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(dir + "/" + relative, std::ios::binary | std::ios::trunc) << bytes;
  }

  // A live user with a password; its number.
  static int add_user(const std::string& handle, const std::string& password, int level = 10) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = handle;
    r.security_level = level;
    r.daily_minutes = 60;
    EXPECT_TRUE(set_password(r, password));
    return append_user(r);
  }
  static UserRecord user(int n) {
    UserRecord r;
    EXPECT_EQ(load_user(n, r), 0);
    return r;
  }

  std::string dir;
  Config conf;
};

// One caller on channel `channel` of the channel table.
struct Caller {
  explicit Caller(int channel) : context(channel_context_create(channel)) {
    pair = testing_support::make_loopback_pair();
    context_init(context, channel);
    context.socket = pair.server.get();
    set_remote_address(context, "127.0.0.1");
    context.times.connect_ms = context.times.last_input_ms = monotonic_ms();
    context.in_use = 1;
  }
  ~Caller() {
    hang_up_line();
    if (session.joinable()) session.join();
    context.logged_on = 0;
    context.in_use = 0;
    context.socket = -1;
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Starts `step` on the session's thread.
  void start(std::function<void(Context&)> step) {
    session = std::thread([this, step] {
      ended_by_hang_up = !run_hangup_point(context, step);
      flush_output(context);
      finished = true;
    });
  }
  // Reads until `text` shows up; false after `timeout_ms`.
  bool expect(const std::string& text, int timeout_ms = 5000) {
    const int64_t end = monotonic_ms() + timeout_ms;
    while (screen.find(text, seen_upto) == std::string::npos) {
      const int64_t left = end - monotonic_ms();
      if (left <= 0) return false;
      std::string got = testing_support::read_available(pair.client.get(), 20);
      if (got.empty() && socket_wait_readable(pair.client.get(), static_cast<int>(left < 50 ? left : 50)) != 1) {
        continue;
      }
      screen += got;
    }
    seen_upto = screen.find(text, seen_upto) + text.size();
    return true;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(socket_send_all(pair.client.get(), keys.data(), keys.size()), static_cast<long>(keys.size()));
  }
  // Types a line at the prompt `prompt`.
  void answer(const std::string& prompt, const std::string& line) {
    ASSERT_TRUE(expect(prompt)) << "no prompt '" << prompt << "' in:\n" << screen;
    type(line + "\r");
  }
  void hang_up_line() { shutdown(pair.client.get(), SHUT_RDWR); }
  // Waits for the session's thread and collects the rest of its output.
  void finish() {
    if (session.joinable()) session.join();
    screen += testing_support::read_available(pair.client.get(), 20);
  }

  Context& context;
  testing_support::LoopbackPair pair;
  std::thread session;
  std::atomic<bool> finished{false};
  bool ended_by_hang_up = false;  // read after finish()
  std::string screen;
  size_t seen_upto = 0;
};

}  // namespace tarq::logon_test
