#pragma once

// A caller at an editor: keys are typed ahead on a loopback telnet session and the editor runs on the test
// thread. An editor that waits for a key nobody typed gives up after the inactivity time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../session/input_fixture.h"
#include "messages/editor/editor.h"
#include "session/input.h"

namespace tarq::editor_test {

class EditorSession : public input_test::InputSession {
 public:
  void SetUp() override {
    InputSession::SetUp();
    conf_.InactivityTimeout = 4;
    conf_.Text = dir_;
    conf_.Main = dir_;
    conf_.Temp = dir_ + "/temp";
    publish();
    log_on();
  }
  // The caller's settings that choose the full-screen editor.
  void full_screen(int rows = 24, int columns = 80) {
    ctx().terminal.ansi = 1;
    ctx().terminal.video_mode = 1;
    ctx().user.flags |= kUserFlagFullScreenEditor;
    ctx().terminal.height = rows;
    ctx().terminal.width = columns;
  }
  void TearDown() override {
    if (thread_.joinable()) thread_.join();
    InputSession::TearDown();
  }
  // Runs an editor on its own thread, so the test can type in steps and look at what each step drew.
  void start(std::function<void()> body) { thread_ = std::thread(std::move(body)); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Reads until `text` arrives after what earlier waits found; everything read stays in screen_.
  bool wait_for(const std::string& text, int timeout_ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t at;
    while ((at = screen_.find(text, mark_)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      screen_ += testing_support::read_available(pair_.client.get(), 20);
    }
    mark_ = at + text.size();
    return true;
  }

  std::thread thread_;
  std::string screen_;
  size_t mark_ = 0;
};

inline std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace tarq::editor_test
