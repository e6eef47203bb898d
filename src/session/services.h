#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// What one layer offers another that may not include it: a higher layer's
// step that a lower one calls (the menus' base selection from the message
// reader), or a later subsystem's operation (transfers, scripts, doors).
// `src/programs` fills the table once at start-up, before any session starts;
// afterwards it is read-only. An empty entry means "not available": each
// caller says so or skips its step, as documented beside the entry.
//
// A new service is one entry here, one line in programs/subsystems.cc and a
// call `if (auto f = services().name) f(...)` where it is used.
struct Services {
  using Step = void (*)(Context& context);

  // -- The session --------------------------------------------------------
  // The whole call after the telnet negotiation: login, menus and logoff,
  // composed in programs. Without it a session ends after the negotiation.
  Step session = nullptr;
  // The logoff accounting of a session (minutes charged, record saved), run
  // by the session driver after the session however it ended.
  Step end_of_session = nullptr;

  // -- Logon steps the users layer runs; skipped when empty ---------------
  Step logon_polls = nullptr;             // unanswered poll questions (AutoCheckPolls)
  Step logon_notices = nullptr;           // the caller's one-line notices
  Step logon_new_mail_check = nullptr;    // "Read your mail now?" (also the mail command)
  Step logon_account_defaults = nullptr;  // account settings a new user may change
  Step logon_forced_feedback = nullptr;   // feedback a new user must leave (ForceFeedback)
  // The start-up script START.V: 1 when it ran (it may set start_menu), 0
  // when there is no such script. When empty the notices and mail check run.
  int (*start_script)(Context& context, std::string& start_menu) = nullptr;
  // Sends `text` as the welcome mail from user 1 to user `to`; true when sent.
  bool (*welcome_mail)(Context& context, int to, const std::string& text) = nullptr;

  // Removes what every subsystem keeps under a user number (mail addressed
  // to it, last-read words, address book, lists, notices), when an account
  // is deleted or its slot is given to a new account. Skipped when empty.
  void (*forget_account)(int user) = nullptr;

  // -- Scripts ------------------------------------------------------------
  // Runs the script a string names ("!NAME"); show_string returns -1 when empty.
  int (*string_script)(Context& context, std::string_view name) = nullptr;
  // Runs a .V script from a menu: its name followed by its arguments; -1 when empty.
  int (*menu_script)(Context& context, std::string_view command) = nullptr;

  // -- Menus, for the subsystems below them -------------------------------
  // The base selection of the menus (the message reader's base change) and
  // the topic choice (quick scan). When empty the place does not change.
  Step select_base = nullptr;
  Step choose_topic = nullptr;

  // -- Operations of other subsystems; "not available" when empty ---------
  // The full-screen editor on a text file (editfile).
  void (*file_editor)(Context& context, const std::string& path) = nullptr;
  // The line editor on a text of CR LF lines (a file's long description):
  // at most max_lines lines; true when the caller saved (text then holds the
  // new lines). When empty long descriptions are not offered.
  bool (*line_text_editor)(Context& context, std::string& text, int max_lines) = nullptr;
  // Mails `text` from the caller to user `to` with that title (a file
  // request to the sysop); true when sent. When empty requests are refused.
  bool (*mail_from_caller)(Context& context, int to, const std::string& title, const std::string& text) = nullptr;
  // The IRC client, for the teleconference's /I: true when the caller left
  // it with /Q (the menus then go back to MAIN). When empty /I says IRC is
  // not available.
  bool (*irc_client)(Context& context) = nullptr;
  // Whether a channel hides in the teleconference: who_online then shows it
  // as "(hidden)" to callers below level 255. When empty nobody hides.
  bool (*hidden_in_teleconference)(int channel) = nullptr;
  // Runs a command line as a menu entry of type 3 (standard input and
  // output to the caller) or 4 (the caller's socket) would: scripts'
  // `shell` and `door`. The program's exit code, -1 when it did not start.
  // When empty scripts log that programs are not available.
  int (*run_program)(Context& context, std::string_view command, int type) = nullptr;
  // The door menu ("door" without a command line).
  Step door_menu = nullptr;
  // The user editor on user n (the mail reader's V key).
  void (*user_editor)(Context& context, int user) = nullptr;
  // Runs a command keyword with its argument, as a menu entry would ("who",
  // "editfile"): false when no such keyword. For the sysop's command menu.
  bool (*run_command)(Context& context, std::string_view command) = nullptr;

  // -- Transfers ----------------------------------------------------------
  // Runs an external transfer protocol program (a finished shell command,
  // its placeholders filled) in `folder`, its standard input and output
  // relayed to the caller as raw bytes by the door runner. Its exit code, or
  // -1 when it could not be started; -1 when empty.
  int (*run_protocol_program)(Context& context, const std::string& command, const std::string& title,
                              const std::string& folder) = nullptr;
  // Receives one uploaded file into `folder` for the full-screen editor's
  // U)pload key; its path, or "" when nothing arrived.
  std::string (*text_upload_receiver)(Context& context, const std::string& folder) = nullptr;
  // Downloads a message's attached file (reader's T key); 1 when sent.
  int (*attachment_download)(Context& context, const std::string& path) = nullptr;
  // Receives one email attachment into `folder`; its path, or "" when none arrived.
  std::string (*attachment_receiver)(Context& context, const std::string& folder) = nullptr;
  // Receives up to `most` uploaded files into `folder` (the text sections'
  // A)dd); how many arrived. When empty, uploading is not available.
  int (*receive_files)(Context& context, const std::string& folder, int most) = nullptr;
  // Offers one email attachment for download; false only when its file is
  // missing (a caller who quits at the protocol prompt is no missing file).
  bool (*attachment_sender)(Context& context, const std::string& path) = nullptr;

  // -- The configuration editor's operations of other subsystems -----------
  using Progress = std::function<void(const std::string& line)>;
  // Database maintenance, each store told to `progress` as it is done: the
  // number of stores that could not be packed. When empty the editor says
  // packing is not available.
  int (*pack_databases)(const Progress& progress) = nullptr;
  // One call-out of the QWK network at `index` (0-based) in the current
  // configuration, its progress lines told to `progress`: 0, or -1 when it
  // failed. When empty the editor says calling is not available.
  int (*network_call_out)(int index, const Progress& progress) = nullptr;
  // The status line of the network at `index`: empty until a call-out of it
  // ended in this process. When empty every network shows as not called.
  std::string (*network_status)(int index) = nullptr;
  // Adds the preset network, its topic group and one message base per
  // conference to `config` (in memory; the editor numbers and saves). When
  // empty the editor says the preset is not available.
  void (*create_preset_network)(Config& config) = nullptr;
};

// The published table (all entries empty until publish_services).
const Services& services();

// Publishes a copy of `table` for every later services() call. Called by
// programs at start-up before sessions start, and by tests between cases.
// Earlier tables stay valid, so a reader that holds one never dangles.
void publish_services(const Services& table);

}  // namespace tarq
