#include "messages/message_hooks.h"

#include "community/notices.h"
#include "users/logon_hooks.h"

namespace tarq {

void register_message_hooks() { register_logon_hook(kHookNotices, show_notices); }

}  // namespace tarq
