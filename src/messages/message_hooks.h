#pragma once

namespace tarq {

// Registers the message bases' logon steps and notices. Called once at start-up.
void register_message_hooks();

}  // namespace tarq
