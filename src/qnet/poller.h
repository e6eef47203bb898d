#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/config.h"

namespace tarq {

// Call-outs on threads of their own, and the poll timer that starts those
// that are due. Each call-out reports to the system log.

// Starts a call-out of network `index` on a new thread. False when the index
// is out of range, the network is busy in this process, or no thread starts.
bool start_call_out(int index);

// Starts the call-outs that are due at `now` (Unix seconds): every enabled
// network with PollMinutes > 0 that is not busy. A network's first call
// comes a minute after the poller first sees it. The networks started.
int poll_networks(int64_t now);

// The poll timer: a thread that runs poll_networks about once a minute
// until poller_stop. 0, or -1 when the thread cannot start.
int poller_start();
void poller_stop();

// Whether a call of networks by `name` takes `net`: every enabled network
// when the name is empty, else the one whose Name equals it (case ignored).
bool network_selected(const NetworkDef& net, std::string_view name);

}  // namespace tarq
