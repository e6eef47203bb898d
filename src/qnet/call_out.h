#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarq {

// A QWK network call-out: the new messages of the bases linked to a network
// go to its hub as a REP packet (over FTP, or into a folder that another
// program carries), and the hub's QWK packet is fetched and imported. No
// caller here: progress goes to a reporter, which the caller turns into
// console lines, screen lines or log lines.

using NetworkReporter = std::function<void(const std::string& text)>;

// Calls network `index` (0-based, configuration order). 0, or -1 when the
// network is busy (here or in another process), has no HubID, or the
// exchange failed. Leaves the network's status line (network_run_state).
int network_call_out(int index, const NetworkReporter& report);

// Imports a QWK packet from network `index`'s hub. The number of messages
// and email stored, or -1 when the packet is unusable.
int import_network_packet(int index, const std::string& path, const NetworkReporter& report);

// The reporter that writes "QNET NAME: text" to the system log.
NetworkReporter network_log_reporter(const std::string& name);

}  // namespace tarq
