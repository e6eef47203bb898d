#pragma once

#include "session/context.h"

namespace tarq {

// Sysop chat on this channel, opened by request_chat from the console: the
// channel becomes the watched one, the caller's keys echo in heart colour 1
// and the sysop's (push_chat_key) in colour 2, until the sysop closes the
// chat or the session ends. Waits on the socket and the wake-up descriptor,
// so either side's key shows at once.
void chat_mode(Context& context);

}  // namespace tarq
