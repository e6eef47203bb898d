#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "session/context.h"

namespace tarq {

// The telnet input state machine. It reads and writes only the parser fields
// of the context (telnet_state, telnet_verb, the subnegotiation buffer, the
// option tables, binary flags, line-end folding, screen size, terminal type)
// and its input ring; it does no I/O. Answers to the client's negotiation are
// appended to `replies` as wire bytes, for the caller to send after the
// pending output.
//
// Data bytes go into the input ring; a UTF-8 caller's text arrives there as
// CP437 (session/charset.h), raw input (transfers) as it came. Parsing stops before a data byte that
// finds the ring full, so nothing is ever dropped: the result is the number
// of bytes consumed, and the caller passes the rest again once there is room
// (or, as poll_input does, never reads more than the ring can take).
size_t telnet_parse(Context& context, const uint8_t* bytes, size_t length, std::string& replies);

// Free room in the input ring (it holds at most kInputRingSize - 1 bytes).
size_t input_ring_free(const Context& context);
// Bytes waiting in the input ring.
size_t input_ring_used(const Context& context);

}  // namespace tarq
