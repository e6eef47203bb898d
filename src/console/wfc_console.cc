#include "console/wfc_console.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>

#include "community/who_and_info.h"
#include "console/config_editor.h"
#include "console/string_editor.h"
#include "console/user_editor.h"
#include "console/wfc_screen.h"
#include "console/wfc_shell.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/thread.h"
#include "core/util/control_keys.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/console_mirror.h"
#include "session/context.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/session_driver.h"
#include "session/stats.h"
#include "users/callers_log.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// What the key reads give when the console is gone or asked to end.
constexpr int kEnded = -2;
constexpr int kTickMs = 1000;
constexpr int kSnoopLookMs = 100;
constexpr int kChatLookMs = 100;
constexpr int kShutdownLooks = 30;  // of 100 ms: about three seconds for the callers to leave
constexpr size_t kBroadcastMax = 98;
constexpr const char* kClear = "\033[0m\033[2J";

std::atomic<bool> g_stop{false};

// The console's state for one run.
struct Wfc {
  const WfcHooks& hooks;
  int64_t started_ms = monotonic_ms();
  int64_t started = now_seconds();
  int64_t last_key_ms = monotonic_ms();
  int remembered_paging = -1;
  int help_page = 0;
  bool blank = false;
  std::string last_frame;
  bool shut_down = false;
  // The sysop's new mail is counted from the store, so not at every redraw.
  int feedback_waiting = 0;
  int64_t feedback_counted_ms = -1;
};

constexpr int64_t kFeedbackCountMs = 15000;

bool finished(const Wfc& w) { return w.shut_down || g_stop.load() || console_lost(); }

// A key, kKeyTimeout, or kEnded when the console is gone or asked to end.
int read_key_or_end(int timeout_ms) {
  int key = console_read_key(timeout_ms);
  if (key == kKeyTimeout && (console_lost() || g_stop.load())) return kEnded;
  return key;
}

int wait_any_key() {
  for (;;) {
    int key = read_key_or_end(kTickMs);
    if (key != kKeyTimeout) return key;
  }
}

// The sysop's account: the user named [Main] SysOp, else user 1.
int sysop_user_number() {
  int n = cfg().SysOp.empty() ? 0 : find_user(cfg().SysOp);
  return n > 0 ? n : 1;
}

UserRecord sysop_record() {
  UserRecord r;
  if (load_user(sysop_user_number(), r) != 0) {
    r = UserRecord{};
    r.number = 1;
    r.handle = cfg().SysOp.empty() ? std::string("SysOp") : cfg().SysOp;
  }
  return r;
}

// Channel 0 set up for the console: local, in use, at the console's size.
Context& take_local_channel(int local) {
  Context& c = channel_context_create(0);
  context_init(c, 0);
  c.in_use = 1;
  c.local = local;
  c.socket = -1;
  set_remote_address(c, "local");
  console_size(&c.terminal.width, &c.terminal.height);
  return c;
}

void free_local_channel(Context& c) {
  c.hung_up = 0;
  flush_output(c);
  context_destroy(c);
  close_message_queue(c);
  c.logged_on = 0;
  c.in_use = 0;
}

// Runs `op` on channel 0 as the sysop (level 255, ANSI). Nothing happens
// while channel 0 is in use.
void run_local_operation(const std::function<void(Context&)>& op) {
  if (channel_occupied(0)) return;
  Context& c = take_local_channel(2);
  UserRecord sysop = sysop_record();
  if (sysop.security_level < kSysopLevel) sysop.security_level = kSysopLevel;
  c.terminal.ansi = 1;
  c.terminal.video_mode = 1;
  claim_user_session(c, sysop);  // level 255: always admitted; the logon time is now
  run_hangup_point(c, op);
  free_local_channel(c);
}

// The whole call on channel 0 (fast: logged on as the sysop at once).
void local_login(bool fast) {
  if (channel_occupied(0)) return;
  Context& c = take_local_channel(fast ? 2 : 1);
  if (fast) c.user = sysop_record();
  console_write("\033[0m\033[2J\033[H");
  session_driver(c);
  c.in_use = 0;
}

// A channel number typed at the console: one in use within 1..Nodes, or -1.
int ask_channel(const char* verb) {
  const int nodes = cfg().Nodes;
  console_write(format("\33[0m\r\n%s which channel (1-%d)? ", verb, nodes));
  std::string digits;
  for (;;) {
    int key = read_key_or_end(kTickMs);
    if (key == kKeyTimeout) continue;
    if (key < 0 || key == kEsc) return -1;
    if (key == kEnter) break;
    if (key == kBackspace || key == kDel) {
      if (!digits.empty()) {
        digits.pop_back();
        console_write("\b \b");
      }
    } else if (key >= '0' && key <= '9' && digits.size() < 3) {
      digits.push_back(static_cast<char>(key));
      console_write(std::string(1, static_cast<char>(key)));
    }
  }
  const int n = digits.empty() ? 0 : atoi(digits.c_str());
  if (n < 1 || n > nodes || !channel_occupied(n)) return -1;
  return n;
}

// Shows what the watched session sent since the last look.
void show_mirrored() {
  std::string copy = mirror_take();
  if (!copy.empty()) console_write(copy);
}

// True while the watched caller is still on the line.
bool watched_still_there(int channel) { return !mirror_ended() && channel_occupied(channel); }

void sysop_chat(int channel) {
  Context* c = channel_context(channel);
  if (!c || !channel_occupied(channel)) return;
  ChannelInfo info = channel_info(channel);
  console_write(format("\33[0m\33[2J\33[H\33[1;33mChat with %s on channel %d.  ESC ends chat.\33[0m\r\n",
                       info.logged_on ? info.handle.c_str() : "(logging in)", channel));
  mirror_watch(channel);
  request_chat(*c, true);
  for (;;) {
    show_mirrored();
    if (!watched_still_there(channel)) break;
    int key = read_key_or_end(kChatLookMs);
    if (key == kEnded || key == kEsc) break;
    if (key > 0 && key < 256) push_chat_key(*c, key);
  }
  request_chat(*c, false);
  sleep_ms(300);  // the caller's side says goodbye
  show_mirrored();
  mirror_unwatch();
}

void snoop() {
  const int channel = ask_channel("Snoop");
  if (channel < 0) return;
  console_write(format("\33[0m\33[2J\33[H\33[1;33mSnooping channel %d.  Press ESC to stop, C to break in for "
                       "chat.\33[0m\r\n",
                       channel));
  mirror_watch(channel);
  bool chat = false;
  for (;;) {
    show_mirrored();
    if (!watched_still_there(channel)) break;
    int key = read_key_or_end(kSnoopLookMs);
    if (key == kEnded || key == kEsc) break;
    if (key == 'c' || key == 'C') {
      chat = true;
      break;
    }
  }
  mirror_unwatch();
  if (chat) sysop_chat(channel);
}

void broadcast() {
  console_write("\33[0m\r\nBroadcast message: ");
  std::string text;
  for (;;) {
    int key = read_key_or_end(kTickMs);
    if (key == kKeyTimeout) continue;
    if (key < 0 || key == kEsc) return;
    if (key == kEnter) break;
    if (key == kBackspace || key == kDel) {
      if (!text.empty()) {
        text.pop_back();
        console_write("\b \b");
      }
    } else if (key >= 32 && key <= 255 && text.size() < kBroadcastMax) {
      text.push_back(static_cast<char>(key));
      console_write(std::string(1, static_cast<char>(key)));
    }
  }
  if (text.empty()) return;
  for (int ch = 1; ch <= cfg().Nodes; ++ch) {
    if (channel_occupied(ch)) post_message(ch, kMessageNotice, 0, "\0036Message from the SysOp:\0030 %s", text.c_str());
  }
  log_line(0, "The SysOp broadcast a message");
}

bool any_channel_in_use() {
  for (int ch = 0; ch <= kMaxChannel; ++ch)
    if (channel_occupied(ch)) return true;
  return false;
}

// Asks, and on Y tells every caller the system goes down and waits (about
// three seconds at most) for them to leave. True when the sysop said Y.
bool shut_down_asked() {
  console_write(format("\033[0m\r\n%sShut down %s? (Y/N) ", any_channel_in_use() ? "Users are online!  " : "", "TARQ"));
  int key;
  while ((key = read_key_or_end(kTickMs)) == kKeyTimeout) {
  }
  if (key != 'y' && key != 'Y') return false;
  for (int ch = 0; ch <= kMaxChannel; ++ch) {
    if (Context* c = channel_context(ch); c && channel_occupied(ch)) request_logoff(*c, kLogoffShutdown);
  }
  for (int look = 0; look < kShutdownLooks && any_channel_in_use(); ++look) sleep_ms(100);
  return true;
}

// A's flip of the pager, written to TARQ.INI as it is on disk (not with this
// run's command-line overrides) and published to the running system.
void flip_sysop_available() {
  Config running = *cfg_snapshot();
  running.SysopAvailable = running.SysopAvailable ? 0 : 1;
  Config on_disk;
  FileVersion read;
  FileVersion written;
  if (config_load(on_disk, &read) == 0) {
    on_disk.SysopAvailable = running.SysopAvailable;
    if (config_save_unchanged(on_disk, read, &written) == 0) {
      config_publish(std::move(running), written);
      return;
    }
  }
  config_publish(std::move(running));  // a failed save is not reported
}

void call_networks(const Wfc& w) {
  const Config& conf = cfg();
  if (conf.Networks.empty()) {
    console_write("\033[0m\r\nNo QWK networks are configured (KCONFIG, 7).  Press a key...");
    wait_any_key();
    return;
  }
  console_write("\033[0m\r\n");
  for (size_t i = 0; i < conf.Networks.size(); ++i) {
    const NetworkDef& n = conf.Networks[i];
    console_write(format(" %d) %-10s %s%s\r\n", static_cast<int>(i + 1), n.Name.c_str(),
                         n.Style == 1 ? "Zentrix QWK" : "Skelmir QWK", n.Enabled ? "" : " (disabled)"));
  }
  console_write(" A) All enabled networks\r\nCall which? ");
  int key = wait_any_key();
  if (key < 0) return;
  if (!w.hooks.call_network) {
    console_write("\r\nCalling QWK networks is not available in this build.  Press a key...");
    wait_any_key();
    return;
  }
  if (key == 'a' || key == 'A') {
    for (size_t i = 0; i < conf.Networks.size(); ++i)
      if (conf.Networks[i].Enabled) w.hooks.call_network(static_cast<int>(i));
  } else if (key >= '1' && key <= '9' && key - '1' < static_cast<int>(conf.Networks.size())) {
    w.hooks.call_network(key - '1');
  }
}

void validate_waiting(Context& c) {
  const int new_sl = cfg().NewUserSL;
  const int count = user_count();
  for (int n = 2; n <= count; ++n) {
    UserRecord r;
    if (load_user(n, r) != 0) continue;
    if (r.security_level > 0 && r.security_level <= new_sl) {
      cls(c);
      put_textf(c, "\nFirst account waiting for validation: #%d.  Use V to quick-validate.\n", n);
      user_editor(c, n);
      return;
    }
  }
  cls(c);
  put_textf(c, "\nNo accounts are waiting for validation (SL %d or lower).\n", new_sl);
  press_any_key(c);
}

// A keyword of the command table on the sysop's channel 0.
void run_keyword(Context& c, const char* keyword) {
  if (auto f = services().run_command) f(c, keyword);
}

void run_wfc_key_command(int index) {
  const std::string& command = cfg().WFCKeys[static_cast<size_t>(index)];
  if (command.empty()) return;
  console_write("\033[0m\033[2J\033[H");
  run_console_command(command, cfg().Main);
  console_write("\r\nPress any key...");
  wait_any_key();
}

void handle_key(Wfc& w, int key) {
  if (key >= 'a' && key <= 'z') key -= 32;
  switch (key) {
    case kEsc:
    case '*':
      if (shut_down_asked()) w.shut_down = true;
      break;
    case 'A':
      flip_sysop_available();
      break;
    case 'B':
      broadcast();
      break;
    case 'C':
      run_local_operation([](Context& c) {
        cls(c);
        show_callers(c, 0);
        show_callers(c, 20);
        press_any_key(c);
      });
      break;
    case 'D': {
      console_write("\33[0m\r\nRunning database maintenance...");
      if (w.hooks.maintenance) w.hooks.maintenance();
      break;
    }
    case 'E':
      run_local_operation([](Context& c) {
        cls(c);
        run_keyword(c, "sendemail");
      });
      break;
    case 'F':
      local_login(true);
      break;
    case 'K': {
      const int channel = ask_channel("Disconnect");
      if (Context* c = channel > 0 ? channel_context(channel) : nullptr) {
        request_logoff(*c, kLogoffBySysop);
        log_line(channel, "Disconnected by the SysOp at the console");
      }
      break;
    }
    case 'L':
      local_login(false);
      break;
    case 'M':
      run_local_operation([](Context& c) {
        cls(c);
        run_keyword(c, "reademailto");
      });
      break;
    case 'N':
      call_networks(w);
      break;
    case 'Q':
      run_local_operation(validate_waiting);
      break;
    case 'R':
      run_local_operation([](Context& c) {
        cls(c);
        run_keyword(c, "reviewuploads");
        press_any_key(c);
      });
      break;
    case 'S':
      console_write(format("\33[0m\33[2J\33[HType exit to return to %s.\r\n", "TARQ"));
      run_console_shell(cfg().Main);
      break;
    case 'T': {
      int channel = paging_channel();
      if (channel <= 0) channel = ask_channel("Chat with");
      if (channel > 0) {
        set_paging_channel(-1);
        sysop_chat(channel);
      }
      break;
    }
    case 'U':
      run_local_operation([](Context& c) { user_editor(c, 1); });
      break;
    case 'V':
      run_local_operation([](Context& c) { config_editor(c); });
      break;
    case 'W':
      run_local_operation([](Context& c) {
        cls(c);
        who_online(c);
        system_info(c);
        press_any_key(c);
      });
      break;
    case 'X':
      string_editor(w.hooks.reload_strings);
      w.last_frame.clear();
      break;
    case 'Y':
      snoop();
      break;
    case 'Z':
      run_local_operation([](Context& c) {
        cls(c);
        std::optional<std::string> doc = find_file("TARQ.DOC", {program_dir()});
        if (!doc || display_file(c, *doc) != 1) put_textf(c, "TARQ.DOC was not found in %s.\n", program_dir().c_str());
        press_any_key(c);
      });
      break;
    default:
      if (key >= kKeyF1 && key <= kKeyF10) run_wfc_key_command(key - kKeyF1);
      break;
  }
}

WfcView gather(Wfc& w, int rows) {
  const Config& conf = cfg();
  WfcView v;
  v.bbs_name = conf.BBSName;
  v.port = w.hooks.telnet_port > 0 ? w.hooks.telnet_port : conf.Port;
  v.nodes = conf.Nodes;
  v.ftp = conf.FTP.Port > 0;
  v.port_in_use = telnet_port_in_use();
  v.sysop_available = conf.SysopAvailable != 0;
  for (int ch = 0; ch <= kMaxChannel; ++ch) {
    WfcChannel cell;
    cell.channel = ch;
    cell.set_up = ch == 0 || ch <= conf.Nodes;
    ChannelInfo info = channel_info(ch);
    cell.in_use = info.occupied;
    cell.logged_on = info.logged_on;
    if (Context* c = channel_context(ch)) cell.in_door = c->in_door.load() != 0;
    cell.handle = info.handle;
    cell.activity = info.activity;
    if (cell.in_use) {
      ++v.online;
      v.busy.push_back(cell);
    }
    if (ch < kWfcCells) v.cells[static_cast<size_t>(ch)] = cell;
  }
  stats_read(&v.totals, &v.today);
  stats_busy_percent(&v.busy_since_start, &v.busy_today);
  const int64_t now_ms = monotonic_ms();
  if (w.hooks.unread_email && (w.feedback_counted_ms < 0 || now_ms - w.feedback_counted_ms >= kFeedbackCountMs)) {
    w.feedback_waiting = w.hooks.unread_email(sysop_user_number());
    w.feedback_counted_ms = now_ms;
  }
  v.feedback_waiting = w.feedback_waiting;
  uint64_t total = 0, free_bytes = 0;
  if (disk_space(conf.Main, &total, &free_bytes) == 0) {
    v.space_known = true;
    v.total_mib = total >> 20;
    v.free_mib = free_bytes >> 20;
  }
  v.users = user_count();
  v.uptime_seconds = (monotonic_ms() - w.started_ms) / 1000;
  v.help_page = w.help_page;
  const int paging = paging_channel();
  if (paging > 0 && channel_occupied(paging)) {
    v.paging_channel = paging;
    v.paging_handle = channel_info(paging).handle;
  }
  if (w.hooks.network_status) {
    for (size_t i = 0; i < conf.Networks.size(); ++i)
      v.networks.push_back({conf.Networks[i].Name, w.hooks.network_status(static_cast<int>(i))});
  }
  v.now = now_seconds();
  v.rows = rows;
  return v;
}

void draw(Wfc& w) {
  int cols = 80, rows = 25;
  console_size(&cols, &rows);
  if (console_take_resize()) w.last_frame.clear();
  std::string frame = wfc_frame(wfc_compose(gather(w, rows)), cols, rows);
  if (frame == w.last_frame) return;
  console_write(frame);
  w.last_frame = std::move(frame);
}

}  // namespace

void wfc_stop() { g_stop = true; }
bool wfc_stopping() { return g_stop.load(); }

int wfc_console(const WfcHooks& hooks) {
  ConsoleGuard console;
  if (!console.ok()) return 1;
  Wfc w{hooks, monotonic_ms(), now_seconds(), monotonic_ms(), -1, 0, false, {}, false, 0, -1};
  console_title(format("%s - %s", "Tarquell", cfg().BBSName.c_str()));
  console_write(kClear);
  log_line(0, "WFC console started");
  while (!finished(w)) {
    const int blank_after = cfg().BlankWFC;
    if (blank_after > 0 && monotonic_ms() - w.last_key_ms > int64_t{blank_after} * 1000) {
      if (!w.blank) {
        console_write("\033[0m\033[2J\033[H");
        w.blank = true;
        w.last_frame.clear();
      }
    } else {
      if (w.blank) {
        console_write(kClear);
        w.blank = false;
      }
      draw(w);
    }
    const int paging = paging_channel();
    if (paging != w.remembered_paging) {
      w.remembered_paging = paging;
      if (paging > 0) {
        console_beep();
        w.last_key_ms = monotonic_ms();
      }
    }
    int key = console_read_key(kTickMs);
    if (key == kKeyTimeout) continue;
    w.last_key_ms = monotonic_ms();
    if (w.blank) continue;  // a key only wakes a blank screen
    if (key == kKeyPageUp || key == kKeyPageDown) {
      w.help_page ^= 1;
      continue;
    }
    handle_key(w, key);
    console_write(kClear);
    w.last_frame.clear();
  }
  if (console_lost()) {
    log_line(0, "The WFC console lost its terminal; the server goes on without it");
  } else {
    console_write("\033[0m\033[2J\033[H");
  }
  if (w.shut_down && hooks.stop_server) hooks.stop_server();
  return w.shut_down ? 0 : 1;
}

}  // namespace tarq
