#include <algorithm>

#include "console/config_screens.h"
#include "console/edit_form.h"
#include "session/input.h"
#include "session/output.h"

namespace tarq {

ScreenPager::ScreenPager(Context& c, std::string_view title, int lines_below)
    : context_(c), title_(title), room_(std::max(c.terminal.height - 1 - lines_below, 4)) {}

void ScreenPager::start() {
  cls(context_);
  show_screen_title(context_, title_);
  used_ = 0;
}

void ScreenPager::line() { lines(1); }

void ScreenPager::lines(int count) {
  if (used_ > 0 && used_ + count > room_) {
    press_any_key(context_);
    start();
  }
  used_ += count;
}

}  // namespace tarq
