#pragma once

#include "core/platform/process.h"
#include "session/context.h"

namespace tarq {

// The one relay between a caller and a program on standard input and output.
enum class RelayStyle {
  // A standard-I/O door: the caller's keys are edited into a line here
  // (echoed; BS and DEL rub out) and the program gets whole lines ending in
  // CR LF; the program's output reaches the caller with a CR before every LF
  // that lacks one.
  kLines,
  // A transfer protocol program: bytes both ways, unchanged (the telnet
  // layer still undoubles and doubles 255).
  kBinary,
};

// Relays until the program ends (its output closed, or it ended and 300 ms
// passed without output from what it left running) or the session must
// end (the caller hung up, a forced logoff, the sysop's chat request, the
// system going down); then the program's whole process group is killed.
// Never busy: it sleeps in one poll on the program's output, its end, the
// caller's socket and the session's wake-up. A program that floods output
// is paced by the caller's connection; one that never reads its input
// holds at most a few kilobytes of the caller's keys, and further keys wait
// in the socket, where a hang-up is still noticed. A HangUp thrown by a key
// read leaves the child to its record's destructor, which kills the group.
void relay_door(Context& context, ChildProcess& child, RelayStyle style);

// True when a relay must stop for the session: the caller hung up, was
// logged off, the sysop wants to chat, or the system is going down.
bool relay_must_end(const Context& context);

// Waits for a program that owns the caller's socket itself (a socket door)
// without reading the socket: until it ends, or the caller closes the
// connection, or the session must end; in the last two cases the group is
// killed.
void wait_socket_door(Context& context, ChildProcess& child);

}  // namespace tarq
