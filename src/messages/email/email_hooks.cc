#include "messages/email/email_hooks.h"

#include "core/config/config.h"
#include "messages/email/email.h"
#include "users/logon_hooks.h"

namespace tarq {

namespace {

void new_mail_at_logon(Context& c) { check_new_mail(c, true); }

bool welcome_mail(Context&, int to, const std::string& text) {
  const std::string& sysop = cfg().SysOp;
  return send_system_email(1, sysop.empty() ? "SysOp" : sysop, to, "Welcome!", text) > 0;
}

}  // namespace

void register_email_hooks() {
  register_logon_hook(kHookNewMailCheck, new_mail_at_logon);
  register_logon_hook(kHookForcedFeedback, send_feedback);
  register_welcome_mail_hook(welcome_mail);
}

}  // namespace tarq
