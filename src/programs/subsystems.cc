#include "programs/subsystems.h"

#include "console/user_editor.h"
#include "messages/editor/editor_hooks.h"
#include "messages/email/email_hooks.h"
#include "messages/email/email.h"
#include "messages/message_hooks.h"

namespace tarq {

void register_subsystems() {
  register_editor_hooks();
  register_message_hooks();
  register_email_hooks();
  // The mail reader's V key opens the sender's account in the user editor.
  register_email_user_editor(&user_editor);
}

}  // namespace tarq
