#pragma once

// The sysop's editors on a loopback session: the editor runs on the session
// thread, the test types keys and reads the screen. The board lives in a
// temporary folder that is also the program directory (TARQ.INI goes there).

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../menus/menu_fixture.h"
#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "session/context.h"
#include "users/user_db.h"

namespace tarq::console_test {

// The prompt under every form of the editors.
constexpr const char* kFormPrompt = "Q to return: ";

class EditorSession : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    set_program_dir(dir_);
    file_lock_init(conf_.Data);
    ctx_->user.security_level = 255;
    ctx_->terminal.width = 80;
    ctx_->terminal.height = 25;
  }

  // Runs `body` on the session thread.
  void run(std::function<void(Context&)> body) { start(std::move(body)); }

  // True once the body has returned (waits up to timeout_ms).
  bool wait_returned(int timeout_ms = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!returned_) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
    return true;
  }

  // Everything that arrives until the session has been quiet for a while.
  std::string drain(int quiet_ms = 150) {
    seen_ += testing_support::read_available(pair_.client.get(), quiet_ms);
    std::string out = seen_.substr(mark_);
    mark_ = seen_.size();
    return out;
  }

  // Types keys after `prompt` has arrived.
  void answer(const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(expect(prompt)) << "no \"" << prompt << "\" in: " << seen_.substr(seen_.size() > 2000 ? seen_.size() - 2000 : 0);
    type(keys);
  }

  static int add_user(const std::string& handle, const std::string& real_name = "") {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = real_name;
    return append_user(r);
  }
  static UserRecord user(int n) {
    UserRecord r;
    EXPECT_EQ(load_user(n, r), 0);
    return r;
  }
};

}  // namespace tarq::console_test
