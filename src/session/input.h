#pragma once

#include "core/platform/console_keys.h"
#include "session/context.h"

namespace tarq {

// Input of a session. Bytes from the socket pass the telnet parser into the
// context's input ring; when the ring is full the socket is not read until
// there is room again (the client waits, nothing is dropped). Waits are
// event-driven: poll on the socket and the session's wake-up descriptor with
// the next deadline as time-out.

// get_key adds this code for a cursor-position report (ESC [ row ; col R).
inline constexpr int kKeyCursorReport = 276;

// Byte level. None of these ends the session; they report a hang-up as -2.
//
// Waits up to `milliseconds` (negative: no limit) for input and moves what
// arrived into the ring. 1 when bytes arrived (or are waiting), 0 on time-out,
// -2 when the session is hung up (missing socket, failed wait, peer closed).
int poll_input(Context& context, int milliseconds);
// The next byte, -1 when none came in time, -2 when hung up.
int wait_byte(Context& context, int milliseconds);
// wait_byte with the escape time-out (120 ms).
int next_byte(Context& context);
// A waiting byte at once, otherwise wait_byte.
int take_byte(Context& context, int milliseconds);
// Discards input until 100 ms pass without a byte. -1, or -2 when hung up.
int drain_input(Context& context);
// The next byte without taking it, or -1; does not wait.
int peek_key(Context& context);

// The central key wait: a key code (1-255, kKeyUp.. kKeyF10, kKeyCursorReport)
// or -1 when `milliseconds` (negative: no limit) passed without one. Checks, in
// order: stuffed keys, hang-up and shutdown, forced logoff, the sysop's chat
// request, then the time limit and the inactivity time-out while no key waits.
// A session that must end throws HangUp; without a hang-up point (no session
// driver) it returns -1 instead, and prompts then end as if Enter was pressed.
int get_key(Context& context, int milliseconds = -1);
// get_key for a prompt that waits idle: returns kMessageWaiting as soon as a
// message is queued for the session, so the prompt can show it at once
// instead of at the caller's next key.
inline constexpr int kMessageWaiting = -3;
int get_prompt_key(Context& context);
// get_key for a full-screen display: returns kWindowResized as soon as the
// caller's window changes size (a telnet size report), so the screen can be
// drawn again for it.
inline constexpr int kWindowResized = -4;
int get_screen_key(Context& context);
// line_count 0, then get_key without limit.
int wait_key(Context& context);

// The page-break pause: 1 when the caller stopped the output, 0 to go on.
int page_pause(Context& context);
// Shows the pause prompt and waits for any key.
void press_any_key(Context& context);
// For long listings: 1 when the caller aborted the output (Ctrl-C, Ctrl-K,
// Ctrl-X or a blank); Ctrl-S pauses until the next key.
int check_abort(Context& context);

// Puts keys in front of the input (a macro, a carried-over word).
void stuff_input(Context& context, std::string_view keys);

namespace input_internal {
// get_key that also returns -1 as soon as the wake-up descriptor fires. The
// caller clears the descriptor before it checks what it waits for.
int get_key_or_wake(Context& context);
}  // namespace input_internal

}  // namespace tarq
