#pragma once

#include <cstdint>

#include "session/context.h"

namespace tarq {

// Minutes left in this call: 999 before logon; otherwise extra minutes plus
// the daily allowance less the minutes used today and the whole minutes
// online. A sysop-level user never drops below 1.
int time_left(const Context& context);

// Whole minutes since logon (monotonic when the login recorded it).
int minutes_online(const Context& context);

// The time-limit rule of the key wait: ends the call (string 291, log line,
// HangUp) when no minutes are left, and warns once at 2 minutes or fewer.
// Nothing before logon or while a door runs.
void check_time(Context& context);

// When check_time could next have something new to say (the next whole
// minute online), on the monotonic clock; -1 when never.
int64_t next_time_check_ms(const Context& context, int64_t now_ms);

// The logon deadline of the key wait: a telnet caller who has not logged on
// LogonTimeout seconds after connecting is told so and disconnected (log
// line, HangUp), however much he types. Returns when it next needs a look on
// the monotonic clock, -1 when never (logged on, the console, no limit, or a
// session the driver did not start).
int64_t check_logon_deadline(Context& context, int64_t now_ms);

// The Ctrl-T display: the clock, the time on and the time remaining.
void show_time_left(Context& context);

}  // namespace tarq
