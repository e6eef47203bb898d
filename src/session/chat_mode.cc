#include "session/chat_mode.h"

#include "session/input.h"
#include "session/output.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr int kChatLineWidth = 79;

// Restores the watched channel and the in-chat mark on every way out,
// including a hang-up thrown from the key wait.
class ChatScope {
 public:
  explicit ChatScope(Context& c) : c_(c), watched_(watched_channel()) {
    set_watched_channel(c.channel);
    c.in_chat = 1;
  }
  ~ChatScope() {
    // A console that was watching this channel already ends its own watch;
    // putting it back late would leave the channel watched after it left.
    if (watched_ != c_.channel) set_watched_channel(watched_);
    c_.in_chat = 0;
  }
  ChatScope(const ChatScope&) = delete;
  ChatScope& operator=(const ChatScope&) = delete;

 private:
  Context& c_;
  int watched_;
};

void echo_key(Context& c, int key, int color, int* col) {
  set_heart_color(c, color);
  if (key == '\r') {
    put_bytes(c, "\r\n");
    c.output.column = 0;
    *col = 0;
  } else if (key == 8 || key == 127) {
    if (*col > 0) {
      put_text(c, "\b \b");
      --*col;
    }
  } else if (key >= 32 && key <= 255) {
    char ch = static_cast<char>(key);
    put_bytes(c, &ch, 1);
    ++c.output.column;
    if (++*col >= kChatLineWidth) {
      put_bytes(c, "\r\n");
      c.output.column = 0;
      *col = 0;
    }
  }
  flush_output(c);
}

}  // namespace

void chat_mode(Context& c) {
  {
    ChatScope scope(c);
    newline(c);
    show_string(c, 294, "\n\0035Chat mode with the SysOp.  \0030\n");
    set_heart_color(c, 0);
    flush_output(c);
    int col = 0;
    for (;;) {
      c.wake.clear();  // before looking, so a later signal ends the wait below
      if (!c.chat_requested || c.hung_up) break;
      int key = take_chat_key(c);
      if (key >= 0) {
        echo_key(c, key, 2, &col);
        continue;
      }
      key = input_internal::get_key_or_wake(c);
      if (key >= 0) echo_key(c, key, 1, &col);
    }
    newline(c);
    show_string(c, 295, "\n\0035Leaving chat mode.\0030\n");
    flush_output(c);
  }
}

}  // namespace tarq
