#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/stats.h"

namespace tarq {

// The waiting-for-caller screen as plain values, so composing it needs no
// live system (and tests can give any state).

inline constexpr int kWfcCells = 18;  // channels 0-17 in the table

struct WfcChannel {
  int channel = 0;
  bool set_up = true;  // 0..Nodes
  bool in_use = false;
  bool logged_on = false;
  bool in_door = false;
  std::string handle;
  std::string activity;
};

struct WfcNetStatus {
  std::string name;
  std::string status;
};

struct WfcView {
  std::string bbs_name;
  int port = 0;
  int nodes = 0;
  bool ftp = false;
  bool port_in_use = false;
  bool sysop_available = false;
  std::array<WfcChannel, kWfcCells> cells{};
  // In-use channels with what they do, for the activity lines.
  std::vector<WfcChannel> busy;
  StatCounts totals{};
  StatCounts today{};
  int busy_since_start = 0;
  int busy_today = 0;
  int feedback_waiting = 0;
  bool space_known = false;
  uint64_t free_mib = 0;
  uint64_t total_mib = 0;
  int users = 0;
  int online = 0;
  int64_t uptime_seconds = 0;
  int help_page = 0;
  int paging_channel = -1;
  std::string paging_handle;
  std::vector<WfcNetStatus> networks;
  int64_t now = 0;  // wall-clock seconds, for the date and time
  int rows = 25;
};

// The text of a channel's 20-column cell (without colours).
std::string wfc_cell_text(const WfcChannel& channel);
// The whole screen: lines ending in ESC [K CR LF, the last one without.
std::string wfc_compose(const WfcView& view);
// One frame for a console of cols x rows: cursor home, each line cut to
// cols - 1 printable characters, at most rows lines, clears (ESC [ ... J)
// left out.
std::string wfc_frame(std::string_view composed, int cols, int rows);
// Printable width of a text, escape sequences not counted.
int wfc_visible_width(std::string_view text);

}  // namespace tarq
