#include "console/editor_action.h"

#include "console/config_editor.h"
#include "core/config/config.h"
#include "core/platform/console.h"
#include "session/context.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// Marks channel 0 free again however the editor ends.
struct ChannelInUse {
  explicit ChannelInUse(Context& c) : context(c) { c.in_use = 1; }
  ~ChannelInUse() {
    context.logged_on = 0;
    context.in_use = 0;
  }
  Context& context;
};

}  // namespace

int run_console_editor() {
  Context& c = channel_context_create(0);
  context_init(c, 0);
  {
    ConsoleGuard console;
    if (!console.ok()) return 1;
    ChannelInUse occupied(c);
    c.local = 2;
    c.socket = -1;
    c.terminal.ansi = 1;
    c.terminal.video_mode = 1;
    console_size(&c.terminal.width, &c.terminal.height);
    console_title("Tarquell Config");

    UserRecord sysop;
    if (load_user(1, sysop) != 0) {
      sysop = UserRecord{};
      sysop.number = 1;
      sysop.handle = cfg().SysOp;
    }
    sysop.security_level = kSysopLevel;
    claim_user_session(c, sysop);  // level 255: always admitted; sets the logon time

    // A hang-up abandons the editor where it stood; its guards have run.
    run_hangup_point(c, config_editor);
    c.hung_up = 0;  // the colour reset below still goes out
    put_bytes(c, "\033[0m");
    flush_output(c);
  }  // the terminal's settings come back here
  console_write("\n");
  return 0;
}

}  // namespace tarq
