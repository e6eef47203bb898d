#pragma once

#include <string>

#include "session/context.h"

namespace tarq {

// What the logon offers before and after the menus that other subsystems
// provide: they register a hook at start-up and the logon calls it at its
// place. A step whose hook is not registered is simply skipped.
enum LogonHook : int {
  kHookPolls = 0,         // unanswered poll questions (AutoCheckPolls)
  kHookNotices,           // the caller's one-line notices
  kHookNewMailCheck,      // "Read your mail now?"
  kHookAccountDefaults,   // account settings a new user may change
  kHookForcedFeedback,    // feedback a new user must leave (ForceFeedback)
  kLogonHookCount,
};
using SessionHook = void (*)(Context& context);

// The start-up script: 1 when START was found and ran (it may set
// start_menu), 0 when there is no such script.
using StartScriptHook = int (*)(Context& context, std::string& start_menu);

// Sends `text` as the welcome mail from user 1 to user `to`; true when sent.
using WelcomeMailHook = bool (*)(Context& context, int to, const std::string& text);

void register_logon_hook(LogonHook which, SessionHook hook);
void register_start_script_hook(StartScriptHook hook);
void register_welcome_mail_hook(WelcomeMailHook hook);

// Runs a registered hook; false when none is registered.
bool run_logon_hook(LogonHook which, Context& context);
// -1 when no script hook is registered, else the hook's result.
int run_start_script(Context& context, std::string& start_menu);
// False when no hook is registered or the mail was not sent.
bool send_welcome_mail(Context& context, int to, const std::string& text);

}  // namespace tarq
