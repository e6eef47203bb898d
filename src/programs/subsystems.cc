#include "programs/subsystems.h"

#include <string>

#include "community/notices.h"
#include "console/user_editor.h"
#include "core/config/config.h"
#include "menus/command_table.h"
#include "menus/menu_engine.h"
#include "messages/editor/editor.h"
#include "messages/email/email.h"
#include "messages/email/email_forget.h"
#include "session/services.h"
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

// A number given to a new account starts clean. Votes and QWK state add
// their steps here when those subsystems keep per-user state.
void forget_account(int user) {
  forget_user_mail(user);
  forget_user_notices(user);
}

}  // namespace

void register_subsystems() {
  Services s;
  s.session = call;
  s.end_of_session = [](Context& c) { charge_logoff(c); };
  s.logon_notices = show_notices;
  s.logon_new_mail_check = new_mail_at_logon;
  s.logon_forced_feedback = send_forced_feedback;
  s.welcome_mail = welcome_mail;
  s.forget_account = forget_account;
  s.select_base = menu_select_base;
  s.choose_topic = menu_choose_topic;
  s.file_editor = edit_file;
  // The mail reader's V key opens the sender's account in the user editor.
  s.user_editor = user_editor;
  // The sysop's command menu runs keywords of the command table (who, editfile).
  s.run_command = run_aux_function;
  publish_services(s);
}

}  // namespace tarq
