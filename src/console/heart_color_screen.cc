// The heart-code colour editor: the 36 codes' bold, foreground and background.

#include <string>

#include "console/config_screens.h"
#include "console/edit_form.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr std::string_view kCodes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A code's entry takes 24 columns: three to a row fill 72, four would wrap at 80.
constexpr size_t kCodesPerRow = 3;

// One digit; nullopt-like -1 when the answer is empty.
int ask_digit(Context& c, const char* prompt, int current) {
  put_textf(c, prompt, current);
  std::string text;
  input_line_empty(c, text, 1, kInputDigits | kInputNoBar);
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return text[0] - '0';
}

void show_codes(Context& c, const Config& w) {
  for (size_t i = 0; i < kHeartColorCount; ++i) {
    const HeartColor& h = w.HeartCodes[i];
    set_heart_color(c, 0);
    put_textf(c, " %c) ", kCodes[i]);
    set_color(c, h.bold, h.fg, h.bg);
    put_text(c, " Sample ");
    set_heart_color(c, 0);
    put_textf(c, " b%d f%d g%d", h.bold, h.fg, h.bg);
    put_text(c, i % kCodesPerRow == kCodesPerRow - 1 ? "\n" : "   ");
  }
}

}  // namespace

void heart_color_screen(Context& c, ConfigEditing& e) {
  Config& w = e.work;
  for (;;) {
    cls(c);
    show_screen_title(c, "Heart Code (Ctrl-C) Colors");
    show_codes(c, w);
    put_text(c, "\nCode to change (R = reset all to defaults, Q = quit): ");
    int key = get_screen_hotkey(c, std::string(kCodes) + "\r");
    if (key == kWindowResized) continue;
    if (key <= 0 || key == '\r' || key == 'Q') break;
    newline(c);
    if (key == 'R') {
      put_text(c, "Reset all? ");
      if (!ask_yes_no(c, 0)) continue;
      reset_heart_colors(w);
    } else {
      HeartColor& h = w.HeartCodes[kCodes.find(static_cast<char>(key))];
      int bold = ask_digit(c, "Bold (0/1) [%d]: ", h.bold);
      if (bold >= 0) h.bold = bold == 1 ? 1 : 0;
      int fg = ask_digit(c, "Foreground 0-7 (black red green yellow blue magenta cyan white) [%d]: ", h.fg);
      if (fg >= 0) h.fg = static_cast<uint8_t>(fg % 8);
      int bg = ask_digit(c, "Background 0-7 [%d]: ", h.bg);
      if (bg >= 0) h.bg = static_cast<uint8_t>(bg % 8);
    }
    e.unsaved = true;
    // Sessions (and this screen's own colours) follow at once; the next
    // colour is sent in full.
    publish_work(e);
    c.output.current_color = -1;
  }
}

}  // namespace tarq
