#include "messages/message_hooks.h"

namespace tarq {

void register_message_hooks() {}

}  // namespace tarq
