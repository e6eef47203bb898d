#include "session/context.h"

#include <cstdarg>
#include <cstdio>

#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/strings.h"
#include "session/output.h"

namespace tarq {

namespace {

std::atomic<Context*> g_channels[kChannelCount];
std::mutex g_create_lock;
std::atomic<bool> g_going_down{false};
std::atomic<bool> g_shutdown_announced{false};
std::atomic<int> g_watched{-1};
std::atomic<bool> g_port_in_use{false};

}  // namespace

void context_init(Context& c, int channel) {
  {
    std::lock_guard<std::mutex> g(c.shown_lock);
    c.shown = ShownState{};
  }
  {
    // A fresh queue that accepts posts; leftovers of an earlier session go.
    std::lock_guard<std::mutex> g(c.inbox_lock);
    c.inbox = Inbox{};
    c.inbox.open = true;
  }
  {
    // Work meant for an earlier session on this channel is dropped.
    std::vector<SessionTask> dropped;
    {
      std::lock_guard<std::mutex> g(c.task_lock);
      dropped.swap(c.tasks);
    }
  }
  c.channel = channel;
  c.logged_on = 0;
  c.socket = -1;
  c.local = 0;
  c.times = SessionTimes{};
  c.telnet = TelnetState{};
  c.terminal = TerminalState{};
  c.transport = TransportState{};
  c.pending_window = 0;
  c.input = InputState{};
  c.output = OutputState{};
  c.place = PlaceState{};

  c.user = UserRecord{};
  c.admitted_user = 0;
  c.extra_minutes = 0;
  c.stored_security_level = -1;

  c.chat_requested = 0;
  c.forced_logoff = 0;
  c.in_chat = 0;
  c.in_door = 0;
  c.hung_up = 0;
  c.shutdown_told = false;

  c.menu_name.clear();
  c.text_buffer.clear();
  c.slots = SessionSlots{};
  c.hangup_points = 0;
  c.wake.clear();
  c.wake.drain();
}

std::string clean_terminal_type(std::string_view reported) {
  std::string type;
  for (char ch : reported) {
    if (type.size() >= kTerminalTypeMax) break;
    if (ch >= 32 && ch < 127) type += ch;
  }
  return type;
}

bool apply_window_size(Context& c, int columns, int rows) {
  const int old_width = c.terminal.width, old_height = c.terminal.height;
  if (columns >= kWindowMinColumns && columns <= kWindowMaxSize) c.terminal.width = columns;
  if (rows >= kWindowMinRows && rows <= kWindowMaxSize) c.terminal.height = rows;
  return c.terminal.width != old_width || c.terminal.height != old_height;
}

bool take_pending_window(Context& c) {
  const uint32_t w = c.pending_window.exchange(0);
  return w != 0 && apply_window_size(c, static_cast<int>(w >> 16), static_cast<int>(w & 0xffff));
}

void context_destroy(Context& c) {
  // Each owner's deleter runs here (the script engine closes the script's
  // open file and listing).
  c.slots = SessionSlots{};
  std::string().swap(c.text_buffer);
}

Context* channel_context(int channel) {
  if (channel < 0 || channel > kMaxChannel) return nullptr;
  return g_channels[channel].load(std::memory_order_acquire);
}

Context& channel_context_create(int channel) {
  if (channel < 0) channel = 0;
  if (channel > kMaxChannel) channel = kMaxChannel;
  std::lock_guard<std::mutex> g(g_create_lock);
  Context* c = g_channels[channel].load(std::memory_order_acquire);
  if (!c) {
    // Never freed: other threads may hold the pointer for the whole run.
    c = new Context;
    context_init(*c, channel);
    close_message_queue(*c);
    g_channels[channel].store(c, std::memory_order_release);
  }
  return *c;
}

bool channel_occupied(int channel) {
  Context* c = channel_context(channel);
  return c && c->in_use.load() != 0;
}

ChannelInfo channel_info(int channel) {
  ChannelInfo info;
  Context* c = channel_context(channel);
  if (!c || !c->in_use.load()) return info;
  std::lock_guard<std::mutex> g(c->shown_lock);
  info.occupied = c->in_use.load() != 0;
  info.logged_on = c->logged_on.load() != 0;
  info.local = channel == 0;
  info.remote_address = c->shown.remote_address;
  info.activity = c->shown.activity;
  info.handle = c->shown.handle;
  info.real_name = c->shown.real_name;
  return info;
}

void set_remote_address(Context& c, const std::string& address) {
  std::lock_guard<std::mutex> g(c.shown_lock);
  c.shown.remote_address = cut(address, kRemoteAddressMax + 1);
}

void set_activity(Context& c, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kActivityMax, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> g(c.shown_lock);
  c.shown.activity = std::move(text);
}

void publish_user_names(Context& c) {
  std::lock_guard<std::mutex> g(c.shown_lock);
  c.shown.handle = c.user.handle;
  c.shown.real_name = c.user.real_name;
}

void mark_logged_on(Context& c) {
  c.times.logon_time = now_seconds();
  c.times.logon_ms = monotonic_ms();
  publish_user_names(c);
  c.logged_on = 1;
}

TelnetOptions& telnet_options(Context& c) { return c.telnet.options; }

void post_message_text(int channel, int kind, int value, const std::string& text) {
  Context* c = channel_context(channel);
  if (!c || !c->in_use.load()) return;
  Message m;
  m.kind = kind;
  m.value = value;
  m.text = text.size() > kMessageTextMax ? text.substr(0, kMessageTextMax) : text;
  {
    std::lock_guard<std::mutex> g(c->inbox_lock);
    // Checked under the lock: the session driver closes the queue when it
    // ends, so nothing is queued for a session that will never read it.
    if (!c->inbox.open || !c->in_use.load()) return;
    c->inbox.messages.push_back(std::move(m));
  }
  c->wake.signal();
}

void post_message(int channel, int kind, int value, const char* fmt, ...) {
  if (!channel_occupied(channel)) return;
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kMessageTextMax, fmt, ap);
  va_end(ap);
  post_message_text(channel, kind, value, text);
}

int take_message(Context& c, Message& message) {
  std::lock_guard<std::mutex> g(c.inbox_lock);
  if (c.inbox.messages.empty()) return 0;
  message = std::move(c.inbox.messages.front());
  c.inbox.messages.pop_front();
  return 1;
}

bool has_messages(Context& c) {
  std::lock_guard<std::mutex> g(c.inbox_lock);
  return !c.inbox.messages.empty();
}

void show_messages(Context& c) {
  Message m;
  while (take_message(c, m)) {
    if (m.kind == kMessageTeleconf || c.output.aborted) continue;
    put_text(c, m.text);
    if (!m.text.empty() && m.text.back() != '\n') put_text(c, "\n");
  }
}

void close_message_queue(Context& c) {
  std::deque<Message> dropped;
  {
    std::lock_guard<std::mutex> g(c.inbox_lock);
    c.inbox.open = false;
    dropped.swap(c.inbox.messages);
  }
}

void post_session_task(Context& c, SessionTask task) {
  {
    std::lock_guard<std::mutex> g(c.task_lock);
    c.tasks.push_back(std::move(task));
  }
  c.wake.signal();
}

int run_session_tasks(Context& c) {
  std::vector<SessionTask> due;
  {
    std::lock_guard<std::mutex> g(c.task_lock);
    due.swap(c.tasks);
  }
  for (SessionTask& task : due) task(c);
  return static_cast<int>(due.size());
}

void push_chat_key(Context& c, int key) {
  {
    std::lock_guard<std::mutex> g(c.inbox_lock);
    int next = (c.inbox.chat_head + 1) % static_cast<int>(kChatKeyCount);
    if (next == c.inbox.chat_tail) return;  // full: the key is dropped
    c.inbox.chat_keys[c.inbox.chat_head] = key;
    c.inbox.chat_head = next;
  }
  c.wake.signal();
}

int take_chat_key(Context& c) {
  std::lock_guard<std::mutex> g(c.inbox_lock);
  if (c.inbox.chat_head == c.inbox.chat_tail) return -1;
  int key = c.inbox.chat_keys[c.inbox.chat_tail];
  c.inbox.chat_tail = (c.inbox.chat_tail + 1) % static_cast<int>(kChatKeyCount);
  return key;
}

void wake_session(Context& c) { c.wake.signal(); }
bool take_wake(Context& c) { return c.wake.clear(); }

void request_logoff(Context& c, int reason) {
  c.forced_logoff = reason ? reason : 1;
  c.wake.signal();
}

void request_chat(Context& c, bool open) {
  c.chat_requested = open ? 1 : 0;
  c.wake.signal();
}

void announce_shutdown() {
  g_shutdown_announced = true;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (Context* c = channel_context(ch)) c->wake.signal();
  }
}

bool shutdown_announced() { return g_shutdown_announced.load(); }

bool system_going_down() { return g_going_down.load(); }

void set_system_going_down() {
  g_going_down = true;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (Context* c = channel_context(ch)) c->wake.signal();
  }
}

void clear_system_going_down() {
  g_going_down = false;
  g_shutdown_announced = false;
}

int watched_channel() { return g_watched.load(); }
void set_watched_channel(int channel) { g_watched = channel; }
bool telnet_port_in_use() { return g_port_in_use.load(); }
void set_telnet_port_in_use(bool in_use) { g_port_in_use = in_use; }

}  // namespace tarq
