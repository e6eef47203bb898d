#include "telecon/teleconference.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "community/notices.h"
#include "community/who_and_info.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "session/text_codes.h"
#include "telecon/room_files.h"
#include "telecon/telecon_store.h"

namespace tarq {

// The caller's choices in the rooms for this call.
struct TeleconState {
  std::string handle;  // /N; empty: the user's handle
  bool hidden = false;  // /H, until the caller leaves the teleconference
  bool irc_quit = false;  // the IRC client of /I ended with its /Q
};

namespace {

constexpr int kSysopLevel = 255;
constexpr int kKickRoom = 99;
constexpr size_t kChatLineMax = 200;
constexpr size_t kHandleMax = 40;
constexpr size_t kTargetMax = 64;
constexpr int kKeyWaitMs = 150;

TeleconState& state(Context& c) { return slot_state(c.slots.telecon); }

int last_channel() { return std::min(std::max(cfg().Nodes, 0), kMaxChannel); }

bool is_sysop(const Context& c) { return c.user.security_level >= kSysopLevel; }

// In use and logged on: a channel that may receive.
bool reachable(int channel) {
  const Context* other = channel_context(channel);
  return other && other->in_use.load() && other->logged_on.load();
}

int my_room(const Context& c) { return telecon_store().seat(c.channel).room; }

// Text that came from a caller, fit to show on another caller's screen.
std::string safe(std::string_view text) { return notice_safe_text(text); }


RoomDefinition room_definition(int room) {
  std::optional<std::string> path = find_file(format("ROOM%d.CFG", room), {cfg().Main});
  if (!path) return {};
  std::optional<std::string> text = read_whole_file(*path);
  return text ? parse_room_definition(*text) : RoomDefinition{};
}

std::vector<TeleconAction> actions() {
  std::optional<std::string> path = find_file("ACTION.CFG", {cfg().Main});
  if (!path) return {};
  std::optional<std::string> text = read_whole_file(*path);
  return text ? parse_actions(*text) : std::vector<TeleconAction>{};
}

// Posts `text` as traffic of `room` to everybody else seated there.
void room_send(Context& c, int room, const std::string& text) {
  for (const Seat& seat : telecon_store().room_seats(room))
    if (seat.channel != c.channel && seat.channel <= last_channel() && reachable(seat.channel))
      post_message_text(seat.channel, kMessageTeleconf, room, text.substr(0, kMessageTextMax));
}

void leave_room(Context& c) {
  const int room = my_room(c);
  if (room <= 0) return;
  const std::string name = safe(telecon_display_name(c));
  if (telecon_store().stand(c.channel)) {
    room_send(c, room, "\0036" + name + " has left. ");
    room_send(c, room, "(Moderator Cancelled)");
  } else if (!state(c).hidden) {
    room_send(c, room, "\0036" + name + " has left the room.\0030");
  }
}

void show_room_info(Context& c) {
  const int room = my_room(c);
  show_string(c, 351, "\n%bYou are in teleconference room %s", {room_text(room, room_definition(room).name)});
  show_string(c, 352, "%busing the handle %s.\n", {safe(telecon_display_name(c))});
  std::string others;
  for (const Seat& seat : telecon_store().room_seats(room)) {
    if (seat.channel == c.channel || !channel_occupied(seat.channel)) continue;
    if (seat.hidden && !is_sysop(c)) continue;
    if (!others.empty()) others += ", ";
    others += safe(seat.name);
  }
  if (!others.empty()) put_text(c, base_color(c) + "Also here: " + others + "\n");
  const int moderator = telecon_store().moderator(room);
  if (moderator >= 0) {
    show_string(c, 416, "User %s is the moderator of this Teleconference Room.",
                {cut(safe(telecon_store().seat(moderator).name), 15)});
  } else {
    show_string(c, 415, "There is currently no moderator.");
  }
  put_text(c, "\0030");
}

void enter_room(Context& c, int room) {
  if (my_room(c) > 0) leave_room(c);
  const std::string name = telecon_display_name(c);
  telecon_store().sit(c.channel, room, name, state(c).hidden);
  if (!state(c).hidden) room_send(c, room, "\0036" + safe(name) + " has entered the room.\0030");
  show_room_info(c);
}

// A line of at most `maximum` characters after a prompt string.
std::string ask(Context& c, int number, std::string_view builtin, int maximum, int flags = 0) {
  show_string(c, number, builtin);
  std::string answer;
  input_line_empty(c, answer, maximum, flags);
  return answer;
}

// The channel a page or whisper goes to: a number, or the start of a
// handle; -1 when nobody (or the caller).
int find_online(Context& c, std::string_view target) {
  int found = -1;
  if (target[0] >= '0' && target[0] <= '9') {
    const int n = parse_int(target);
    if (n >= 0 && n <= last_channel() && reachable(n)) found = n;
  } else {
    for (int ch = 0; ch <= last_channel() && found < 0; ++ch)
      if (reachable(ch) && starts_with_nocase(channel_info(ch).handle, target)) found = ch;
  }
  return found == c.channel ? -1 : found;
}

// -- Actions and remarks -----------------------------------------------------

void action_or_remark(Context& c, const std::string& line) {
  const int room = my_room(c);
  std::string_view rest = skip_blanks(line);
  size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  const std::string keyword(rest.substr(0, std::min(n, kActionKeywordMax)));
  const std::string target_text = std::string(trim(rest.substr(n)).substr(0, kTargetMax));
  for (const TeleconAction& action : actions()) {
    if (action.keyword != keyword) continue;
    std::string target = "everyone";
    if (!target_text.empty()) {
      const int ch = telecon_store().find_in_room(room, c.channel, target_text);
      target = ch >= 0 ? telecon_store().seat(ch).name : target_text;
    }
    const std::string text = expand_action(action.pattern, safe(telecon_display_name(c)), safe(target));
    room_send(c, room, "\003B" + text + "\0030");
    put_text(c, "\003B" + text + "\0030\n");
    return;
  }
  room_send(c, room, "\0032" + safe(telecon_display_name(c)) + ":\0030 " + safe(line));
}

// -- Commands ------------------------------------------------------------------

// What a command leaves the loop to do.
enum class Next { kStay, kQuit };
using TeleconCommand = Next (*)(Context& c, std::string_view argument);

Next cmd_help(Context& c, std::string_view) {
  if (show_menu_file(c, "TELECON") == 0)
    put_text(c, " /P Page  /W Who  /S One-line  /B Broadcast  /R Rooms  /H Hide  /M Moderate  /U Unmoderate\n"
                " /K Kick (moderator)  /N Handle  /A Actions  /I IRC  /Q Quit\n");
  show_room_info(c);
  return Next::kStay;
}

Next cmd_actions(Context& c, std::string_view) {
  show_string(c, 410, "\n\003UAvailable \x22" "Action\x22 Commands:\0031\n");
  int n = 0;
  for (const TeleconAction& action : actions()) {
    put_textf(c, "%-12s", safe(action.keyword).c_str());
    if (++n % 6 == 0) put_text(c, "\n");
  }
  put_text(c, "\n");
  show_string(c, 411, "\n\003UExample:\n\nWELCOME Tobble\n\ndisplays:\n<Your handle> welcomes Tobble to the Teleconference.\n");
  return Next::kStay;
}

Next cmd_broadcast(Context& c, std::string_view) {
  const std::string text = ask(c, 355, "\n%pInput: <", 70);
  if (!text.empty()) {
    const std::string message = "\0036Broadcast from " + safe(c.user.handle) + ":\0030 " + safe(text);
    for (int ch = 0; ch <= last_channel(); ++ch)
      if (ch != c.channel && reachable(ch)) post_message_text(ch, kMessageNotice, 0, message);
  }
  show_string(c, 357, "%bSent.");
  return Next::kStay;
}

Next cmd_hide(Context& c, std::string_view) {
  state(c).hidden = true;
  telecon_store().hide(c.channel, true);
  show_string(c, 359, "\n%bYou will now be hidden until you re-enter the teleconference.");
  return Next::kStay;
}

Next cmd_irc(Context& c, std::string_view) {
  const auto irc = services().irc_client;
  if (!irc) {
    put_text(c, "\0036IRC is not available on this board.\0030\n");
    return Next::kStay;
  }
  const int room = my_room(c);
  if (room > 0) leave_room(c);
  if (irc(c)) state(c).irc_quit = true;
  set_activity(c, "Teleconference");
  if (room >= kRoomFirst && room <= kRoomLast) enter_room(c, room);
  return Next::kStay;
}

Next cmd_join(Context& c, std::string_view argument) {
  const int room = argument.empty() ? 0 : parse_int(argument);
  if (room >= kRoomFirst && room <= kRoomLast) enter_room(c, room);
  return Next::kStay;
}

Next cmd_kick(Context& c, std::string_view argument) {
  const int room = my_room(c);
  if (telecon_store().moderator(room) != c.channel && !is_sysop(c)) {
    put_text(c, "\0036Only the moderator can do that.\0030\n");
    return Next::kStay;
  }
  const int target = telecon_store().find_in_room(room, c.channel, argument);
  const std::string name = target >= 0 ? telecon_store().seat(target).name : "";
  if (target < 0 || !telecon_store().move(target, kKickRoom)) {
    put_text(c, "\0036Nobody by that name is in this room.\0030\n");
    return Next::kStay;
  }
  post_message_text(target, kMessageTeleconf, kKickRoom,
                    "\0036You have been moved to room 99 by the moderator.\0030");
  room_send(c, room, "\0036" + safe(name) + " was removed from the room.\0030");
  return Next::kStay;
}

Next cmd_moderate(Context& c, std::string_view) {
  const RoomDefinition def = room_definition(my_room(c));
  const bool allowed = def.moderator_user < 1 || def.moderator_user == c.user.number || is_sysop(c);
  switch (telecon_store().take_moderator(c.channel, allowed)) {
    case ModeratorTake::kRestricted:
      show_string(c, 421, "Sorry, this room is restricted to a specific moderator.");
      break;
    case ModeratorTake::kBeaten:
      show_string(c, 420, "Sorry, someone else beat you to it.");
      break;
    case ModeratorTake::kTaken:
      show_string(c, 419, "You are now the MODERATOR for this room.");
      room_send(c, my_room(c), "\0036" + safe(telecon_display_name(c)) + " is now moderating this room.\0030");
      break;
  }
  return Next::kStay;
}

Next cmd_handle(Context& c, std::string_view) {
  const std::string text = std::string(trim(ask(c, 360, "\n%pNew Handle: <", 30)));
  if (!text.empty()) {
    room_send(c, my_room(c),
              "\0036" + safe(telecon_display_name(c)) + " is now known as " + safe(text) + ".\0030");
    state(c).handle = text.substr(0, kHandleMax);
    telecon_store().rename(c.channel, state(c).handle);
  }
  return Next::kStay;
}

// /P and /S: a page, or a whispered line.
Next page_or_whisper(Context& c, std::string_view argument, bool whisper) {
  std::string target(argument);
  if (target.empty()) target = std::string(trim(ask(c, 356, "\n%pChannel #: <", 30)));
  if (target.empty()) return Next::kStay;
  const int ch = find_online(c, target);
  if (ch < 0) {
    put_text(c, "\0036Nobody by that name is online.\0030\n");
    return Next::kStay;
  }
  if (whisper) {
    const std::string text = ask(c, 355, "\n%pInput: <", 70);
    if (text.empty()) return Next::kStay;
    post_message_text(ch, kMessagePage, 0,
                      "\0035" + safe(telecon_display_name(c)) + " whispers:\0030 " + safe(text));
  } else {
    post_message_text(ch, kMessagePage, 0,
                      format("\a\0036%s (channel %d) is paging you from the teleconference.\0030",
                             safe(c.user.handle).c_str(), c.channel));
  }
  show_string(c, 357, "%bSent.");
  return Next::kStay;
}
Next cmd_page(Context& c, std::string_view argument) { return page_or_whisper(c, argument, false); }
Next cmd_whisper(Context& c, std::string_view argument) { return page_or_whisper(c, argument, true); }

Next cmd_quit(Context& c, std::string_view) {
  if (my_room(c) > 0) leave_room(c);
  show_string(c, 354, "\n%bExiting teleconference...");
  state(c).hidden = false;
  return Next::kQuit;
}

Next cmd_rooms(Context& c, std::string_view) {
  put_text(c, "\n");
  const int mine = my_room(c);
  for (int room = kRoomFirst; room <= kRoomLast; ++room) {
    int count = 0;
    for (const Seat& seat : telecon_store().room_seats(room))
      if (channel_occupied(seat.channel) && (!seat.hidden || is_sysop(c))) ++count;
    const RoomDefinition def = room_definition(room);
    if (count == 0 && def.name.empty()) continue;
    put_text(c, room == mine ? heart_code(2) : base_color(c));
    put_textf(c, "  Room %-30s %d user%s\n", room_text(room, def.name).c_str(), count, count == 1 ? "" : "s");
  }
  put_text(c, "\0030");
  const std::string answer = ask(c, 358, "\n%pRoom to enter? (1-99): <", 2, kInputDigits);
  const int room = answer.empty() ? 0 : parse_int(answer);
  if (room >= kRoomFirst && room <= kRoomLast) enter_room(c, room);
  return Next::kStay;
}

Next cmd_unmoderate(Context& c, std::string_view) {
  if (telecon_store().release_moderator(c.channel)) {
    show_string(c, 418, "You are no longer the moderator.");
    room_send(c, my_room(c), "(Moderator Cancelled)");
  }
  return Next::kStay;
}

Next cmd_who(Context& c, std::string_view) {
  who_online(c);
  return Next::kStay;
}

struct TeleconCommandRow {
  char letter;
  TeleconCommand run;
};

constexpr TeleconCommandRow kTeleconCommands[] = {
    {'?', cmd_help},     {'A', cmd_actions}, {'B', cmd_broadcast}, {'H', cmd_hide},
    {'I', cmd_irc},      {'J', cmd_join},    {'K', cmd_kick},      {'M', cmd_moderate},
    {'N', cmd_handle},   {'P', cmd_page},    {'Q', cmd_quit},      {'R', cmd_rooms},
    {'S', cmd_whisper},  {'U', cmd_unmoderate}, {'W', cmd_who},
};

Next command(Context& c, const std::string& line) {
  const char letter = line.size() > 1 ? upper_char(line[1]) : 0;
  const std::string_view argument = skip_blanks(std::string_view(line).substr(std::min<size_t>(2, line.size())));
  for (const TeleconCommandRow& row : kTeleconCommands)
    if (row.letter == letter) return row.run(c, argument);
  put_text(c, "\0036Unknown command. /? for help.\0030\n");
  return Next::kStay;
}

// -- The input loop --------------------------------------------------------------

void prompt(Context& c) {
  c.output.line_count = 0;
  put_text(c, heart_code(c.user.colors[kColorPrompt]) + "> " + heart_code(c.user.colors[kColorInput]));
}

// Shows what waits in the queue; true when anything was shown.
bool show_waiting(Context& c) {
  bool shown = false;
  Message m;
  while (take_message(c, m)) {
    if (m.kind == kMessageTeleconf && m.value != my_room(c)) continue;
    if (!shown) put_text(c, c.terminal.ansi ? "\r\033[K" : "\r");
    shown = true;
    c.output.line_count = 0;  // chat never stops at a page pause
    put_text(c, m.text);
    put_text(c, "\0030\n");
  }
  return shown;
}

// One typed line, with the queue shown while nothing is typed.
std::string read_line(Context& c) {
  std::string line;
  for (;;) {
    if (line.empty() && show_waiting(c)) prompt(c);
    flush_output(c);
    const int key = get_key(c, kKeyWaitMs);
    if (key < 0) continue;
    if (key == '\r') break;
    if (key == kBackspace || key == kDel) {
      if (!line.empty()) {
        line.pop_back();
        put_bytes(c, "\b \b");
      }
    } else if (key == kCtrlU || key == kCtrlX) {
      for (; !line.empty(); line.pop_back()) put_bytes(c, "\b \b");
    } else if (key >= 32 && key <= 255 && line.size() < kChatLineMax) {
      line += static_cast<char>(key);
      put_bytes(c, std::string(1, static_cast<char>(key)));
    }
  }
  put_text(c, "\0030\n");
  return line;
}

// Frees the caller's seat however the teleconference ends: a dropped caller
// goes without announcement, and a moderator seat never outlives its holder.
struct SeatRelease {
  int channel;
  ~SeatRelease() { telecon_store().stand(channel); }
};

}  // namespace

std::string telecon_display_name(Context& c) {
  const std::string& handle = state(c).handle;
  return handle.empty() ? c.user.handle : handle;
}

bool telecon_hidden(int channel) {
  const Seat seat = telecon_store().seat(channel);
  return seat.room > 0 && seat.hidden;
}

bool teleconference(Context& c) {
  set_activity(c, "Teleconference");
  state(c).hidden = false;
  state(c).irc_quit = false;
  SeatRelease release{c.channel};
  show_string(c, 350, "\n%bEntering teleconference...");
  enter_room(c, 1);
  put_text(c, "\0031Type \0032/?\0031 for help, \0032/Q\0031 to quit.\0030\n");
  for (;;) {
    prompt(c);
    const std::string line = read_line(c);
    if (line.empty()) continue;
    if (line[0] == '/') {
      if (command(c, line) == Next::kQuit) return state(c).irc_quit;
    } else if (my_room(c) > 0) {
      action_or_remark(c, line);
    }
  }
}

}  // namespace tarq
