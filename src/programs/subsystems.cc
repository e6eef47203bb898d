#include "programs/subsystems.h"

#include <string>

#include "community/account_defaults.h"
#include "community/notices.h"
#include "community/vote_store.h"
#include "community/voting_booth.h"
#include "console/user_editor.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "doors/door_menu.h"
#include "doors/door_runner.h"
#include "doors/dosbox_door.h"
#include "files/transfer_flow.h"
#include "irc/irc_client.h"
#include "menus/command_table.h"
#include "menus/menu_engine.h"
#include "messages/clean_databases.h"
#include "messages/editor/editor.h"
#include "messages/email/email.h"
#include "messages/email/email_forget.h"
#include "messages/email/email_store.h"
#include "qnet/call_out.h"
#include "qnet/network_state.h"
#include "qnet/preset_network.h"
#include "scripts/script_engine.h"
#include "session/services.h"
#include "telecon/teleconference.h"
#include "users/login.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// The whole call after the telnet negotiation.
void call(Context& c) {
  run_menu(c, login(c));
  logoff(c, false);
}

void new_mail_at_logon(Context& c) { check_new_mail(c, true); }

bool welcome_mail(Context&, int to, const std::string& text) {
  const std::string& sysop = cfg().SysOp;
  return send_system_email(1, sysop.empty() ? "SysOp" : sysop, to, "Welcome!", text) > 0;
}

void polls_at_logon(Context& c) { voting_booth(c, true); }

// A number given to a new account starts clean: no mail, notices or votes of
// the account that had it. (The time bank lives in the record itself.) QWK
// state adds its step here when that subsystem keeps per-user state.
void forget_account(int user) {
  forget_user_mail(user);
  forget_user_notices(user);
  forget_user_votes(user);
}

// One file from the caller into `folder` (an attachment, an uploaded text):
// its path, or "" when nothing arrived.
std::string receive_one_file(Context& c, const std::string& folder) {
  std::vector<std::string> names;
  if (receive_files(c, folder, names, 1) != 0 || names.empty()) return {};
  return join_path(folder, names[0]);
}

bool send_one_file(Context& c, const std::string& path) {
  if (!file_exists(path)) return false;
  return download_files(c, {path}) > 0;
}

bool line_text_editor(Context& c, std::string& text, int max_lines) {
  TextLines lines = split_text(text, max_lines);
  if (line_editor(c, lines, max_lines) != 1) return false;
  text = join_lines(lines);
  return true;
}

bool mail_from_caller(Context& c, int to, const std::string& title, const std::string& text) {
  return send_system_email(c.user.number, c.user.handle, to, title, text) > 0;
}

// A script from a menu entry or a string: the command's first word names it.
// The menus' link target and previous FB go in and out, so `exit` and
// `returnfb` move the caller.
int menu_script(Context& c, std::string_view command) {
  std::string_view rest = trim(command);
  std::string_view name = rest.substr(0, rest.find_first_of(" \t"));
  MenuState& m = menu_state(c);
  return run_script_for_menu(c, name, m.link_target, m.previous_fb);
}

// START.V at logon: 1 when it ran; the menu it chose (exit NAME, returnfb)
// becomes the first one.
int start_script(Context& c, std::string& start_menu) {
  std::string target;
  if (run_script_for_menu(c, "START", target, "") < 0) return -1;
  start_menu = target;
  return 1;
}

}  // namespace

void register_subsystems() {
  Services s;
  s.session = call;
  s.end_of_session = [](Context& c) { charge_logoff(c); };
  s.logon_polls = polls_at_logon;
  s.logon_notices = show_notices;
  s.logon_account_defaults = account_defaults;
  s.logon_new_mail_check = new_mail_at_logon;
  s.logon_forced_feedback = send_forced_feedback;
  s.welcome_mail = welcome_mail;
  s.forget_account = forget_account;
  s.select_base = menu_select_base;
  s.choose_topic = menu_choose_topic;
  s.file_editor = edit_file;
  // The mail reader's V key opens the sender's account in the user editor.
  s.user_editor = user_editor;
  // Transfers: attachments and uploaded texts go through the file transfer flow.
  s.text_upload_receiver = receive_one_file;
  s.attachment_receiver = receive_one_file;
  s.attachment_sender = [](Context& c, const std::string& path) {
    if (!file_exists(path)) return false;
    download_files(c, {path});
    return true;
  };
  s.attachment_download = [](Context& c, const std::string& path) { return send_one_file(c, path) ? 1 : 0; };
  s.line_text_editor = line_text_editor;
  s.mail_from_caller = mail_from_caller;
  // The sysop's command menu runs keywords of the command table (who, editfile).
  s.run_command = run_aux_function;
  // The text sections' A)dd: the sysop's uploads land in the section's folder.
  s.receive_files = [](Context& c, const std::string& folder, int most) {
    std::vector<std::string> names;
    return receive_files(c, folder, names, most) == 0 ? static_cast<int>(names.size()) : 0;
  };
  // The teleconference reaches IRC through /I; who is online learns who hides.
  s.irc_client = [](Context& c) { return irc_client(c) == IrcEnd::kQuit; };
  s.hidden_in_teleconference = telecon_hidden;
  // Scripts: START.V at logon, menu entries of script type, "!NAME" strings,
  // and the programs and doors scripts start.
  s.start_script = start_script;
  s.menu_script = menu_script;
  s.string_script = menu_script;
  s.run_program = run_menu_program;
  // Doors: the door menu, and the one relay that external protocol programs share with doors.
  s.door_menu = door_menu;
  s.run_protocol_program = run_protocol_door;
  // The configuration editor's pack now, and its Network menu's call-out,
  // status lines and preset network.
  s.pack_databases = [](const Services::Progress& progress) { return clean_databases(progress); };
  s.network_call_out = network_call_out;
  s.network_status = [](int index) {
    const std::shared_ptr<const Config> conf = cfg_snapshot();
    if (index < 0 || static_cast<size_t>(index) >= conf->Networks.size()) return std::string();
    return network_run_state(conf->Networks[static_cast<size_t>(index)].Name).status;
  };
  s.create_preset_network = create_preset_network;
  // DOS doors run under DOSBox.
  set_dos_door_driver(run_dosbox_door);
  publish_services(s);
}

}  // namespace tarq
