#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/hangup.h"
#include "core/platform/wakeup.h"
#include "core/util/cp437.h"
#include "store/user_record.h"

namespace tarq {

// One channel of the system: 0 is the local console, 1..kMaxChannel telnet lines.
inline constexpr int kMaxChannel = 64;
inline constexpr int kChannelCount = kMaxChannel + 1;

inline constexpr size_t kInputRingSize = 16384;    // holds at most 16383 bytes
inline constexpr size_t kOutputBufferSize = 8192;
inline constexpr size_t kSubnegSize = 64;
inline constexpr size_t kStuffedInputSize = 256;   // 255 characters
inline constexpr size_t kChatKeyCount = 64;
inline constexpr size_t kGroupCount = 64;          // last base per topic group
inline constexpr size_t kMessageTextMax = 511;
inline constexpr size_t kActivityMax = 80;
inline constexpr size_t kRemoteAddressMax = 67;
inline constexpr size_t kTerminalTypeMax = 31;
// Window sizes a client may report; others are ignored.
inline constexpr int kWindowMinColumns = 11;
inline constexpr int kWindowMinRows = 6;
inline constexpr int kWindowMaxSize = 999;

// Telnet option numbers and commands.
enum : uint8_t {
  kTelnetBinary = 0,
  kTelnetEcho = 1,
  kTelnetSga = 3,
  kTelnetTtype = 24,
  kTelnetNaws = 31,
  kTelnetSe = 240,
  kTelnetSb = 250,
  kTelnetWill = 251,
  kTelnetWont = 252,
  kTelnetDo = 253,
  kTelnetDont = 254,
  kTelnetIac = 255,
};

// What this side and the client agreed, per option number. Indexed by the
// exact option byte (0-255): folding numbers onto a smaller table would make
// an unknown option alias a known one.
struct TelnetOptions {
  std::bitset<256> do_sent;    // this side sent DO n
  std::bitset<256> peer_will;  // the client agreed to WILL n
  std::bitset<256> will_sent;  // this side sent WILL n
};

// Kinds of queued messages.
enum MessageKind : int {
  kMessageNotice = 0,      // shown wherever the caller is
  kMessageTeleconf = 1,    // room traffic; value is the room number
  kMessagePage = 2,        // page or whisper to one caller
};

struct Message {
  int kind = kMessageNotice;
  int value = 0;
  std::string text;  // at most kMessageTextMax bytes
};

// Work another thread hands to a session, run on the session's own thread.
struct Context;
using SessionTask = std::function<void(Context& context)>;

// Values of forced_logoff that show a reason before the session ends.
inline constexpr int kLogoffShutdown = 2;
inline constexpr int kLogoffBySysop = 3;

// Per-session state of the layers above this one, one named slot each. The
// struct is only declared here; its subsystem defines it, creates it on first
// use in its own accessor (slot_state below; e.g. menu_state(context)) and
// is the only code that looks inside. A new session starts with every slot
// empty (context_init), and the driver releases them when the call ends
// (context_destroy). Only the session's own thread touches a slot. A new
// subsystem (batch queue, QWK work, door, teleconference room, IRC link)
// adds a declaration and a slot here and never a table indexed by channel.
struct ScriptState;        // the script engine's open files and listing
struct MenuState;          // menus/menu_engine.h: where the caller stands in the menus
struct ConfigEditorState;  // console/config_editor.cc: the bar menu's selection
struct UserSessionState;   // users/user_sessions.cc: the caller's record as last read or saved
struct FilesState;         // files/batch_queue.h: the batch queue of tagged files
struct TextsState;         // texts/texts_session.h: the open text section's file list
struct TeleconState;       // telecon/teleconference.cc: the handle and hiding chosen in the rooms
struct SessionSlots {
  std::shared_ptr<FilesState> files;
  std::shared_ptr<ScriptState> script;
  std::shared_ptr<MenuState> menu;
  std::shared_ptr<ConfigEditorState> config_editor;
  std::shared_ptr<UserSessionState> user_session;
  std::shared_ptr<TextsState> texts;
  std::shared_ptr<TeleconState> telecon;
};

// The state in a slot, made on first use. For the owning subsystem, where T
// is complete.
template <class T>
T& slot_state(std::shared_ptr<T>& slot) {
  if (!slot) slot = std::make_shared<T>();
  return *slot;
}

// An array with every element `value`, for default member initialisers.
template <size_t N>
constexpr std::array<int, N> filled_array(int value) {
  std::array<int, N> a{};
  a.fill(value);
  return a;
}

// Each group below holds one concern of a session. The session's own thread is
// the only one that touches them, so a new session starts with a plain
// assignment of a default group (context_init), and a field added to a group
// gets its starting value from its initialiser, nowhere else.

// Wall-clock seconds for records and display; *_ms on the monotonic clock for
// intervals (time online, time left, inactivity).
struct SessionTimes {
  int64_t connect_time = 0;
  int64_t logon_time = 0;
  int64_t last_input_time = 0;
  int64_t connect_ms = 0;
  int64_t logon_ms = 0;
  int64_t last_input_ms = 0;
  int time_warning_given = 0;
};

// The telnet input parser and what was negotiated.
struct TelnetState {
  int state = 0;  // the parser's state (telnet_parser.h)
  int verb = 0;
  std::array<uint8_t, kSubnegSize> subneg_buffer{};
  int subneg_length = 0;
  int peer_binary = 0;
  int output_binary = 0;
  int last_was_cr = 0;
  int raw_input = 0;
  TelnetOptions options;
  Utf8ToCp437 utf8;  // a UTF-8 caller's character typed so far (session/charset.h)
};

// What the caller's terminal can do.
struct TerminalState {
  int width = 80;
  int height = 24;
  std::string type;  // as the client reported it
  int ansi = 0;
  int video_mode = 0;
  // CP437 or UTF-8 (session/charset.h): what session text is sent as and
  // typed text comes in as. Telnet sessions only; the console converts itself.
  Charset charset = kCharsetCp437;
};

// How the caller's bytes arrive. Telnet callers come straight from the
// socket through the telnet layer. SSH and web callers come through a
// protocol thread that relays their bytes over a socketpair: no telnet layer
// (0xFF is data both ways, nothing is negotiated), with the terminal type and
// size taken from the transport.
struct TransportState {
  bool raw = false;
  std::string via;           // "SSH", "web": how BBS.LOG names the way in; empty for telnet
  std::string login_handle;  // an account the transport already authenticated; empty: ask
};

// Keys received and not yet read, and text stuffed in front of them.
struct InputState {
  std::array<uint8_t, kInputRingSize> ring{};
  int head = 0;  // next write
  int tail = 0;  // next read
  std::string stuffed;
  int stuffed_pos = 0;
};

// Output not yet sent and where the cursor stands.
struct OutputState {
  std::array<uint8_t, kOutputBufferSize> buffer{};
  int length = 0;
  int current_color = -1;  // bold*128 + bg*8 + fg, -1 unknown
  int line_count = 0;
  int nonstop = 0;
  int pause_suppressed = 0;
  int aborted = 0;
  int column = 0;
};

// Where the caller stands in topic groups and databases.
struct PlaceState {
  char current_group = 0;
  int current_base = -1;
  std::array<int, kGroupCount> last_base_per_group = filled_array<kGroupCount>(-1);
  int bookmark_base = -1;
  int bookmark_record = 0;
};

// What other threads may show about the session (channel_info); guarded by
// Context::shown_lock. The session writes it through set_remote_address,
// set_activity and publish_user_names.
struct ShownState {
  std::string remote_address;
  std::string activity;
  std::string handle;
  std::string real_name;
};

// Messages and the sysop's chat keys queued for the session by other threads;
// guarded by Context::inbox_lock. `open` is false while no session may receive.
struct Inbox {
  std::deque<Message> messages;
  bool open = false;
  std::array<int, kChatKeyCount> chat_keys{};
  int chat_head = 0;
  int chat_tail = 0;
};

// Everything one caller's session needs. The session's own thread is the only
// writer except for the fields marked "other threads": those are atomics or
// are guarded, and a thread that changes one also calls wake_session so that a
// session waiting for a key notices at once.
struct Context {
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  int channel = 0;
  std::atomic<int> in_use{0};     // other threads read; set by the starter
  std::atomic<int> logged_on{0};  // other threads read
  int socket = -1;
  int local = 0;  // 0 telnet; 1 console with prompts; 2 console, user loaded

  SessionTimes times;
  TelnetState telnet;
  TerminalState terminal;
  TransportState transport;
  InputState input;
  OutputState output;
  PlaceState place;

  UserRecord user;
  // The level USERS.DAT keeps when the session works at a lower one (a
  // remote sysop demoted at logon); -1 when they are the same. Saves of the
  // caller's record write this one (save_session_user).
  int stored_security_level = -1;
  int extra_minutes = 0;
  // The user number the users layer admitted on this channel; other threads
  // read it (find_user_channel) under that layer's lock.
  std::atomic<int> admitted_user{0};

  // Signals from other threads.
  std::atomic<int> chat_requested{0};
  std::atomic<int> forced_logoff{0};
  std::atomic<int> in_chat{0};
  std::atomic<int> in_door{0};
  std::atomic<int> hung_up{0};
  // A window size from a raw transport's protocol thread (columns << 16 |
  // rows; 0 none), applied by the session at its next wait.
  std::atomic<uint32_t> pending_window{0};
  // Only the session's thread: the going-down text of announce_shutdown was shown.
  bool shutdown_told = false;

  std::mutex inbox_lock;
  Inbox inbox;

  // Work from other threads (post_session_task), run at the session's key
  // waits and at its end (run_session_tasks). Guarded by task_lock.
  std::mutex task_lock;
  std::vector<SessionTask> tasks;

  std::string menu_name;    // the menu now loaded, for %fb
  std::string text_buffer;  // scratch of scripts and editors
  SessionSlots slots;       // released by context_destroy
  // The transfer protocol key last chosen on this channel (0 none). Kept
  // across sessions on purpose: the next caller on the line gets it as the
  // default, and context_init leaves it alone.
  char remembered_protocol = 0;

  // Return points running (run_hangup_point); only the session's thread.
  int hangup_points = 0;

  // Signalled when a message is queued, chat opens, a logoff is forced or the
  // system goes down. The input wait polls it beside the socket.
  WakeFd wake;

  mutable std::mutex shown_lock;
  ShownState shown;
};

// Clears the session fields and sets the documented starting values (socket
// -1, screen 80x24, no current base or colour, bookmark none, every last base
// -1, telnet option tables clear, an empty open queue). Safe while other
// threads read the channel through channel_info or post to it.
void context_init(Context& context, int channel);

// Releases the slots and the scratch text buffer.
void context_destroy(Context& context);

// The channel table. Entries are created once and live until exit, so a
// pointer from it never dangles.
Context* channel_context(int channel);             // nullptr when never used
Context& channel_context_create(int channel);      // 0..kMaxChannel
// Occupied: the entry exists and in_use is set.
bool channel_occupied(int channel);

// A consistent copy of what other threads may show about a channel.
struct ChannelInfo {
  bool occupied = false;
  bool logged_on = false;
  bool local = false;
  std::string remote_address;
  std::string activity;
  std::string handle;
  std::string real_name;
};
ChannelInfo channel_info(int channel);

void set_remote_address(Context& context, const std::string& address);
// Formats the activity text (80 characters at most).
void set_activity(Context& context, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Copies the user's handle and real name for channel_info.
void publish_user_names(Context& context);
// The login's last step: sets logon_time (and logon_ms), logged_on and the
// published names.
void mark_logged_on(Context& context);

// The telnet option table of a channel (the session's own).
TelnetOptions& telnet_options(Context& context);

// Message queue. post_message formats the text (511 characters at most) and
// queues it for channels 0..64 whose session is running; anything else is
// dropped silently.
void post_message(int channel, int kind, int value, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void post_message_text(int channel, int kind, int value, const std::string& text);
// 1 with the oldest message moved out, 0 when none.
int take_message(Context& context, Message& message);
// True when a message waits in the session's queue.
bool has_messages(Context& context);
// Shows every queued message except teleconference traffic (kind 1), which
// is dropped; each ends with a line break.
void show_messages(Context& context);
// Drops everything queued and refuses further posts until context_init.
void close_message_queue(Context& context);

// Queues `task` for the session's own thread and wakes it. The session runs
// it at its next key wait, or at its end when it is leaving; a task may find
// the channel in other hands by then and must check what it changes. Tasks
// still queued when the next session starts on the channel are dropped.
void post_session_task(Context& context, SessionTask task);
// On the session's thread: runs the queued tasks in order; how many ran.
int run_session_tasks(Context& context);

// Sysop chat keys (dropped when 64 are waiting). take returns -1 when empty.
void push_chat_key(Context& context, int key);
int take_chat_key(Context& context);

// Signals to a session from another thread; each wakes it.
void wake_session(Context& context);

// A terminal type as a client reported it, cut to kTerminalTypeMax and to
// printable ASCII: the name is shown to the sysop and written into drop
// files, where control bytes would act as commands.
std::string clean_terminal_type(std::string_view reported);

// Sets the terminal size from a client's report; a dimension out of range
// (kWindowMinColumns.. kWindowMaxSize) is left as it was. The session's own
// thread only (other threads use set_caller_window, session/listener.h).
// True when the size changed.
bool apply_window_size(Context& context, int columns, int rows);
// Applies a size another thread left in pending_window; true when it changed.
bool take_pending_window(Context& context);
// On the session's thread: takes the wake-up; true when it was signalled
// since the last take.
bool take_wake(Context& context);
void request_logoff(Context& context, int reason);  // kLogoffShutdown, kLogoffBySysop, 1
void request_chat(Context& context, bool open);

// Process-wide flags.
// The first step of a shutdown: every session shows string 396 (the system
// is going down) once at its next key wait and goes on, so that a caller has
// the grace before set_system_going_down to finish (an editor can still
// save). Wakes every session.
void announce_shutdown();
bool shutdown_announced();
bool system_going_down();
// Sets the flag and wakes every session; they end at their next key wait.
void set_system_going_down();
void clear_system_going_down();  // tests and a restarted server
int watched_channel();           // -1 none
void set_watched_channel(int channel);
// The channel of the caller paging the sysop now, -1 when none. The pager
// sets it while the console rings and clears it (only if still its own) after.
int paging_channel();
void set_paging_channel(int channel);
void clear_paging_channel(int channel);
bool telnet_port_in_use();
void set_telnet_port_in_use(bool in_use);

}  // namespace tarq
