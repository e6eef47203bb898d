#pragma once

// A telnet session on a loopback socket for the input tests: the test types
// on the client end and reads what the caller would see.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/socket.h"
#include "loopback_pair.h"
#include "session/context.h"
#include "session/output.h"

namespace tarq::input_test {

class InputSession : public ::testing::Test {
 public:
  // Tests that run a table call SetUp again for each case.
  void SetUp() override {
    TearDown();
    char tmpl[] = "/tmp/tarq-input-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    conf_ = Config();
    config_set_defaults(conf_);
    conf_.Data = dir_;
    conf_.InactivityTimeout = 0;
    conf_.InverseBar = 0;
    conf_.HeartCodes[0] = HeartColor{0, 7, 0};
    config_publish(conf_);
    log_set_folder(dir_);
    pair_ = testing_support::make_loopback_pair();
    ASSERT_TRUE(pair_.server.valid() && pair_.client.valid());
    ctx_ = std::make_unique<Context>();
    context_init(*ctx_, 9);
    ctx_->socket = pair_.server.get();
    ctx_->telnet.output_binary = 1;
    ctx_->user.security_level = 10;
    ctx_->times.last_input_ms = monotonic_ms();  // as the session driver starts it
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
  // Publishes a changed configuration.
  void publish() { config_publish(conf_); }
  // The caller types.
  void type(const std::string& bytes) {
    ASSERT_EQ(socket_send_all(pair_.client.get(), bytes.data(), bytes.size()),
              static_cast<long>(bytes.size()));
  }
  // What the caller received (after a flush).
  std::string seen(int quiet_ms = 50) {
    flush_output(*ctx_);
    return testing_support::read_available(pair_.client.get(), quiet_ms);
  }
  std::string log_text() {
    std::string out;
    FILE* f = fopen((dir_ + "/BBS.LOG").c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }
  void log_on(int page_length = 0) {
    ctx_->logged_on = 1;
    ctx_->user.handle = "Tester";
    ctx_->user.page_length = page_length;
    ctx_->user.daily_minutes = 1000;
    ctx_->times.logon_ms = monotonic_ms();
  }
  Context& ctx() { return *ctx_; }

  std::string dir_;
  Config conf_;
  testing_support::LoopbackPair pair_;
  std::unique_ptr<Context> ctx_;
};

}  // namespace tarq::input_test
