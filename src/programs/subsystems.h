#pragma once

namespace tarq {

// Fills the table of services (session/services.h): the login -> menus ->
// logoff chain, the logon steps, and each subsystem's operations that the
// others call. Both programs call it once at start-up, before any session.
void register_subsystems();

}  // namespace tarq
