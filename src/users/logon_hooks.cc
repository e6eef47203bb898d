#include "users/logon_hooks.h"

#include <array>
#include <atomic>

namespace tarq {

namespace {

// Registered at start-up and read by every session thread.
std::array<std::atomic<SessionHook>, kLogonHookCount> g_hooks{};
std::atomic<StartScriptHook> g_start_script{nullptr};
std::atomic<WelcomeMailHook> g_welcome_mail{nullptr};

}  // namespace

void register_logon_hook(LogonHook which, SessionHook hook) {
  if (which >= 0 && which < kLogonHookCount) g_hooks[which] = hook;
}

void register_start_script_hook(StartScriptHook hook) { g_start_script = hook; }
void register_welcome_mail_hook(WelcomeMailHook hook) { g_welcome_mail = hook; }

bool run_logon_hook(LogonHook which, Context& c) {
  if (which < 0 || which >= kLogonHookCount) return false;
  SessionHook hook = g_hooks[which].load();
  if (!hook) return false;
  hook(c);
  return true;
}

int run_start_script(Context& c, std::string& start_menu) {
  StartScriptHook hook = g_start_script.load();
  return hook ? hook(c, start_menu) : -1;
}

bool send_welcome_mail(Context& c, int to, const std::string& text) {
  WelcomeMailHook hook = g_welcome_mail.load();
  return hook && hook(c, to, text);
}

}  // namespace tarq
