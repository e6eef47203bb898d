#include "community/page_sysop.h"

#include <map>
#include <mutex>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/log.h"
#include "core/platform/thread.h"
#include "session/chat_mode.h"
#include "session/console_mirror.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr int kRings = 10;
constexpr int kStepMs = 100;

std::string sysop_name() { return cfg().SysOp.empty() ? std::string("SysOp") : cfg().SysOp; }

// Waits up to a second for the sysop to open the chat; true when opened.
bool answered_within_a_second(Context& c) {
  for (int waited = 0; waited < 1000 && !c.hung_up; waited += kStepMs) {
    if (c.chat_requested) return true;
    sleep_ms(kStepMs);
  }
  return c.chat_requested != 0;
}

// When each user last paged (monotonic ms), shared by the channel threads.
std::mutex pages_lock;
std::map<int, int64_t> last_page_ms;

// The wait left for `user` at `now_ms`; pages_lock held.
int64_t wait_left(int user, int64_t now_ms) {
  auto it = last_page_ms.find(user);
  if (it == last_page_ms.end() || it->second + kPageIntervalMs <= now_ms) return 0;
  return it->second + kPageIntervalMs - now_ms;
}

// Takes the page for `user` at `now_ms` when the interval has passed (0);
// otherwise the milliseconds still to wait. One step, so two sessions of
// one caller cannot both page.
int64_t take_page(int user, int64_t now_ms) {
  std::lock_guard<std::mutex> hold(pages_lock);
  const int64_t wait = wait_left(user, now_ms);
  if (wait == 0) last_page_ms[user] = now_ms;
  return wait;
}

}  // namespace

int64_t page_wait_ms(int user, int64_t now_ms) {
  std::lock_guard<std::mutex> hold(pages_lock);
  return wait_left(user, now_ms);
}

bool page_sysop(Context& c) {
  const std::string name = sysop_name();
  show_string(c, 297, "\n\0037Paging %s...<", {name});
  flush_output(c);
  if (!cfg().SysopAvailable) {
    newline(c);
    show_string(c, 298, "\0037%s is not available for chat.", {name});
    return false;
  }
  const int64_t wait = take_page(c.user.number, monotonic_ms());
  if (wait > 0) {
    put_textf(c, "\n\0036You paged %s a moment ago; you may page again in %d seconds.\0030\n", name.c_str(),
              static_cast<int>((wait + 999) / 1000));
    return false;
  }
  log_line(c.channel, "%s paged the SysOp", c.user.handle.c_str());
  bool answered = false;
  {
    // The console shows who pages while the rings last (a hang-up included).
    struct Paging {
      int channel;
      explicit Paging(int ch) : channel(ch) { set_paging_channel(ch); }
      ~Paging() { clear_paging_channel(channel); }
    } paging(c.channel);
    for (int ring = 0; ring < kRings && !answered && !c.hung_up; ++ring) {
      console_beep();
      put_text(c, ".");
      flush_output(c);
      answered = answered_within_a_second(c);
    }
  }
  newline(c);
  if (answered) {
    chat_mode(c);
    return false;
  }
  show_string(c, 298, "\0037%s is not available for chat.", {name});
  put_text(c, "\0030Would you like to leave a message instead? ");
  return ask_yes_no(c, 1) == 1;
}

}  // namespace tarq
