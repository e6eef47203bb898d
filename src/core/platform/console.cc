#include "core/platform/console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "core/platform/clock.h"
#include "core/platform/crash.h"
#include "core/util/cp437.h"

namespace tarq {

namespace {

constexpr int kInFd = 0;
constexpr int kOutFd = 1;

// How long the rest of an escape sequence may lag behind its ESC.
constexpr int kEscapeWaitMs = 50;

// The settings found at console_init. Written only while g_raw is false, read
// by the restore paths (signal handlers included) only while it is true.
struct termios g_saved;
std::atomic<bool> g_raw{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

KeyDecoder g_decoder;

// Set when reading the terminal failed or hit its end, cleared by a read
// that brings bytes (a test may put new input in place).
std::atomic<bool> g_lost{false};

// Set by SIGWINCH, taken by console_take_resize.
std::atomic<bool> g_resized{false};

void on_resize(int) { g_resized.store(true); }

// Sets handler for sig unless someone else handles or ignores it (nohup).
// Without SA_RESTART, so the signal also interrupts a key wait's poll.
void handle_if_default(int sig, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Async-signal-safe: tcsetattr and an atomic exchange only.
void restore_terminal() {
  if (!g_raw.exchange(false)) return;
  while (tcsetattr(kInFd, TCSANOW, &g_saved) != 0 && errno == EINTR) {
  }
}

void on_exit_signal(int sig) {
  int saved_errno = errno;
  restore_terminal();
  // End the process the way the signal would have: the default action runs
  // as soon as the handler returns and unblocks it.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  raise(sig);
  errno = saved_errno;
}

// Once per process: the exit, signal and crash paths that put the terminal
// back, and the resize watch.
void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restore_terminal);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) handle_if_default(sig, on_exit_signal);
  handle_if_default(SIGWINCH, on_resize);
  crash_set_restore_hook(restore_terminal);
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(kOutFd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {kOutFd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;  // the terminal is gone; nothing to report to
    }
  }
}

// 1 readable, 0 time-out, -1 error (the descriptor is closed or invalid).
// Negative waits without limit. A hang-up reads as readable: the read that
// follows finds the end.
int wait_readable(int timeout_ms) {
  struct pollfd p {kInFd, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r > 0 && (p.revents & POLLNVAL)) return -1;
  return r;
}

}  // namespace

bool console_is_terminal() { return isatty(kInFd) == 1 && isatty(kOutFd) == 1; }

int console_init() {
  if (g_raw.load()) return 0;
  // A full-screen program drawn into a file or a pipe is of no use to anyone.
  if (!isatty(kOutFd)) return -1;
  struct termios t;
  if (tcgetattr(kInFd, &t) != 0) return -1;
  g_saved = t;
  install_handlers();

  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Marked raw first, so a signal arriving mid-change still restores.
  g_raw.store(true);
  while (tcsetattr(kInFd, TCSANOW, &t) != 0) {
    if (errno == EINTR) continue;
    g_raw.store(false);
    return -1;
  }
  return 0;
}

void console_restore() { restore_terminal(); }

void console_write(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  // A form feed clears the screen, which a terminal does not do for FF.
  for (size_t start = 0; start <= bytes.size();) {
    size_t ff = bytes.find('\f', start);
    size_t end = ff == std::string_view::npos ? bytes.size() : ff;
    out += cp437_to_utf8(bytes.substr(start, end - start));
    if (ff == std::string_view::npos) break;
    out += "\x1b[2J\x1b[H";
    start = ff + 1;
  }
  write_all(out);
}

void console_write_raw(std::string_view bytes) { write_all(cp437_to_utf8_glyphs(bytes)); }

int console_read_key(int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    int key = key_decoder_next(g_decoder, false);
    if (key != kKeyNone) return key;

    // A sequence already begun gets its short grace whatever the time-out;
    // otherwise wait for the caller's deadline.
    bool begun = key_decoder_waiting(g_decoder);
    int wait;
    if (begun) {
      wait = kEscapeWaitMs;
    } else if (deadline < 0) {
      wait = -1;
    } else {
      wait = static_cast<int>(std::max<int64_t>(0, deadline - monotonic_ms()));
    }

    int r = wait_readable(wait);
    if (r < 0) {
      g_lost.store(true);
      return kKeyTimeout;
    }
    if (r == 0) {
      if (begun) {
        key = key_decoder_next(g_decoder, true);
        if (key != kKeyNone) return key;
      }
      if (deadline >= 0 && monotonic_ms() >= deadline) return kKeyTimeout;
      if (g_resized.load()) return kKeyTimeout;  // the window changed: let the caller redraw
      continue;
    }

    char buf[256];
    ssize_t n = read(kInFd, buf, sizeof buf);
    if (n > 0) {
      g_lost.store(false);
      key_decoder_push(g_decoder, std::string_view(buf, static_cast<size_t>(n)));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      // End of input or a read error (EIO once the terminal is gone):
      // resolve what is pending, then report.
      g_lost.store(true);
      key = key_decoder_next(g_decoder, true);
      return key != kKeyNone ? key : kKeyTimeout;
    }
  }
}

bool console_lost() { return g_lost.load(); }

void console_size(int* cols, int* rows) {
  struct winsize ws {};
  if ((ioctl(kOutFd, TIOCGWINSZ, &ws) == 0 || ioctl(kInFd, TIOCGWINSZ, &ws) == 0) &&
      ws.ws_col > 0 && ws.ws_row > 0) {
    *cols = ws.ws_col;
    *rows = ws.ws_row;
  } else {
    *cols = 80;
    *rows = 25;
  }
}

bool console_take_resize() { return g_resized.exchange(false); }

void console_title(std::string_view text) {
  std::string clean;
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b != 0x7F) clean += c;
  }
  write_all("\x1b]0;" + cp437_to_utf8(clean) + "\x07");
}

void console_beep() { write_all("\x07"); }

}  // namespace tarq
