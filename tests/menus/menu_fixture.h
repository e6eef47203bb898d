#pragma once

// A caller in the menus: run_menu (or any menu call) runs on its own thread
// over a loopback telnet session; the test types keys and waits for text.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../session/loopback_pair.h"
#include "../session/services_scope.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "menus/menu_engine.h"
#include "session/context.h"
#include "session/output.h"
#include "session/session_driver.h"

namespace tarq::menu_test {

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Topics A and B with bases A1, A2, B1, A3 and A4 in that order; A4 is above
// the test caller's level.
inline void add_two_topics(Config& conf) {
  conf.Topics = {{'A', 'M', "Talk"}, {'B', 'M', "Other"}};
  conf.Bases.clear();
  for (const char* tag : {"A1", "A2", "B1", "A3", "A4"}) {
    BaseDef b;
    b.File = std::string("BASE") + tag;
    b.Name = std::string("Base ") + tag;
    b.Group = tag[0];
    b.ReadSL = 1;
    conf.Bases.push_back(b);
  }
  conf.Bases[4].ReadSL = 100;
}

class MenuSession : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-menu-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* sub : {"main", "scripts", "text", "data", "db"})
      std::filesystem::create_directories(dir_ + "/" + sub);
    config_set_defaults(conf_);
    conf_.Main = dir_ + "/main";
    conf_.Scripts = dir_ + "/scripts";
    conf_.Text = dir_ + "/text";
    conf_.Data = dir_ + "/data";
    conf_.Database = dir_ + "/db";
    conf_.Doors = "";
    conf_.InactivityTimeout = 0;
    conf_.InverseBar = 0;
    config_publish(conf_);
    log_set_folder(conf_.Data);
    pair_ = testing_support::make_loopback_pair();
    ASSERT_TRUE(pair_.server.valid() && pair_.client.valid());
    ctx_ = std::make_unique<Context>();
    context_init(*ctx_, 7);
    ctx_->socket = pair_.server.get();
    ctx_->telnet.output_binary = 1;
    ctx_->logged_on = 1;
    ctx_->user.number = 0;  // never saved
    ctx_->user.handle = "Tester";
    ctx_->user.security_level = 10;
    ctx_->user.daily_minutes = 1000;
    ctx_->times.logon_ms = ctx_->times.last_input_ms = monotonic_ms();
    // The menus' base and topic selection, as the program wires them for
    // the message reader and the quick scan.
    services_.emplace([](Services& s) {
      s.select_base = menu_select_base;
      s.choose_topic = menu_choose_topic;
    });
  }
  void TearDown() override {
    finish();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    services_.reset();
  }

  void publish() { config_publish(conf_); }
  void fb(const std::string& name, const std::string& text) { write_file(conf_.Scripts + "/" + name, text); }

  // Runs `body` on the session thread under the session's return point, as
  // the session driver runs a call; a hang-up ends it.
  void start(std::function<void(Context&)> body) {
    thread_ = std::thread([this, body] {
      run_hangup_point(*ctx_, body);
      returned_ = true;
      flush_output(*ctx_);
    });
  }
  void type(const std::string& keys) {
    ASSERT_EQ(socket_send_all(pair_.client.get(), keys.data(), keys.size()), static_cast<long>(keys.size()));
  }
  // Reads until `text` has arrived (everything read is kept in seen_).
  bool expect(const std::string& text, int timeout_ms = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t from = mark_;
    char buf[4096];
    while (seen_.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (socket_wait_readable(pair_.client.get(), static_cast<int>(left.count())) != 1) return false;
      long n = socket_receive(pair_.client.get(), buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
    mark_ = seen_.find(text, from) + text.size();
    return true;
  }
  // Waits for the next menu prompt, then returns what came since the last one.
  std::string until_prompt() {
    size_t from = mark_;
    EXPECT_TRUE(expect("Time left")) << seen_.substr(from);
    return seen_.substr(from, mark_ - from);
  }
  // Ends the session (the caller drops the line) and waits for the thread.
  void finish() {
    if (!thread_.joinable()) return;
    shutdown(pair_.client.get(), SHUT_RDWR);
    thread_.join();
  }
  std::string log_text() { return read_file(conf_.Data + "/BBS.LOG"); }
  Context& ctx() { return *ctx_; }

  std::string dir_;
  Config conf_;
  testing_support::LoopbackPair pair_;
  std::unique_ptr<Context> ctx_;
  std::optional<testing_support::ServicesScope> services_;
  std::thread thread_;
  std::atomic<bool> returned_{false};
  std::string seen_;
  size_t mark_ = 0;
};

}  // namespace tarq::menu_test
