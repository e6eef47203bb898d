#include "programs/subsystems.h"

#include "messages/editor/editor_hooks.h"
#include "messages/email/email_hooks.h"
#include "messages/message_hooks.h"

namespace tarq {

void register_subsystems() {
  register_editor_hooks();
  register_message_hooks();
  register_email_hooks();
}

}  // namespace tarq
