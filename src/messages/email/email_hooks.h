#pragma once

namespace tarq {

// Registers the email logon steps (new-mail check, welcome mail). Called once at start-up.
void register_email_hooks();

}  // namespace tarq
