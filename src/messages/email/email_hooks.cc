#include "messages/email/email_hooks.h"

namespace tarq {

void register_email_hooks() {}

}  // namespace tarq
