#include "console/wfc_screen.h"

#include <algorithm>

#include "core/util/dates.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// CP437 line drawing.
constexpr char kUpperLeft = '\xDA', kUpperRight = '\xBF', kLowerLeft = '\xC0', kLowerRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3', kBlock = '\xDB';

constexpr int kLeftBox = 51;
constexpr int kRightBox = 27;
constexpr int kCellWidth = 20;
constexpr const char* kEol = "\033[K\r\n";

constexpr const char* kHelpPages[2][6] = {
    {"[L] Login       [U] User Editor [W] Who", "[F] Fast Login  [M] Read Email  [V] KCONFIG",
     "[C] Callers     [E] Send Email  [X] KSTRING", "[N] Net Call    [T] Chat/Page   [Y] Snoop",
     "[S] Shell       [A] SysOp Avail [Z] KDOC", "[*] Down All    [Q] Validate    [K] Kick"},
    {"[B] Broadcast   [R] Review Uploads", "[D] Database maintenance", "[F1]-[F10] Control Panel commands", "",
     "Channel bars: green = waiting,", "name = in use, red = not set up"},
};

std::string side() { return std::string("\033[0;37m") + kVertical; }

std::string box_top(const char* title, int width) {
  std::string s = std::string("\033[0;37m") + kUpperLeft + kHorizontal + " \033[1;34m" + title + " \033[0;37m";
  const int used = 1 + 1 + 1 + static_cast<int>(std::string_view(title).size()) + 1;
  s.append(static_cast<size_t>(std::max(width - used - 1, 0)), kHorizontal);
  return s + kUpperRight;
}

std::string box_bottom(const char* label, int width) {
  std::string s = std::string("\033[0;37m") + kLowerLeft;
  int used = 1;
  if (*label) {
    s += std::string("\033[1;34m") + label + "\033[0;37m";
    used += wfc_visible_width(label);
  }
  s.append(static_cast<size_t>(std::max(width - used - 1, 0)), kHorizontal);
  return s + kLowerRight;
}

// `text` padded with blanks to `width` visible columns.
std::string pad_to(std::string text, int width) {
  int w = wfc_visible_width(text);
  if (w < width) text.append(static_cast<size_t>(width - w), ' ');
  return text;
}

std::string cell(const WfcChannel& ch) {
  std::string s = format("\33[0;1;37m%2d ", ch.channel);
  if (!ch.set_up) {
    s += "\033[0;31m" + std::string(kCellWidth, kBlock);
  } else if (ch.in_use) {
    s += format("\33[0;30;46m%-20.20s", wfc_cell_text(ch).c_str());
  } else {
    s += "\033[0;32m" + std::string(kCellWidth, kBlock);
  }
  return s + "\033[0m";
}

std::string help_line(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (*p == '[') {
      s += "\33[1;37m[";
    } else if (*p == ']') {
      s += "]\033[0;37m";
    } else {
      s += *p;
    }
  }
  return s;
}

}  // namespace

int wfc_visible_width(std::string_view text) {
  int w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033') {
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++i;
        while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
      }
      continue;
    }
    ++w;
  }
  return w;
}

std::string wfc_cell_text(const WfcChannel& ch) {
  if (ch.in_door) return format("%s (door)", ch.logged_on ? ch.handle.c_str() : "?");
  return ch.logged_on ? ch.handle : std::string("logging in");
}

std::string wfc_compose(const WfcView& v) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + kEol; };

  // 1-2: name and version; the telnet port and the pager on the right.
  std::string left = format("\033[0;1;34m %s %s", "Tarquell", "1.1");
  std::string right = v.port_in_use ? format("\033[1;31mTelnet port %d IN USE", v.port)
                                    : format("\33[0;31mTelnet :%d  %d ch%s", v.port, v.nodes, v.ftp ? "  FTP" : "");
  line(pad_to(left, 79 - wfc_visible_width(right)) + right);
  right = format("\33[0;31mPager: (%s)", v.sysop_available ? "ON" : "OFF");
  line(pad_to("", 79 - wfc_visible_width(right)) + right);

  // 3-13: the channel table and the call statistics.
  line(box_top("System", kLeftBox) + box_top("System Stats", kRightBox));
  constexpr const char* kLabels[] = {"Calls", "Nets", "Posts", "Emails", "Downloads", "Uploads"};
  constexpr int kCounters[] = {kStatLogons, kStatCallouts, kStatPosts, kStatEmails, kStatDownloads, kStatUploads};
  for (int i = 0; i < 9; ++i) {
    std::string row = side() + " " + cell(v.cells[i]) + " " + cell(v.cells[i + 9]) + " " + side();
    std::string stat;
    if (i == 0) {
      stat = "\033[0;37m           \033[1;37m Total  Today \033[0;37m";
    } else if (i <= 6) {
      stat = format("\033[0;37m %-10s\033[1;37m%6ld %6ld \033[0;37m", kLabels[i - 1],
                    static_cast<long>(v.totals[kCounters[i - 1]]), static_cast<long>(v.today[kCounters[i - 1]]));
    } else if (i == 7) {
      stat = format("\033[0;37m %-10s\033[1;37m%5d%% %5d%% \033[0;37m", "Activity", v.busy_since_start, v.busy_today);
    } else {
      stat = format("\033[0;37m %-17s\033[1;37m%6d \033[0;37m", "Feedback Waiting", v.feedback_waiting);
    }
    line(row + side() + stat + kVertical);
  }
  line(box_bottom("", kLeftBox) + box_bottom("", kRightBox));

  // 14-21: help and the drive, users, online and uptime figures.
  line(box_top("Help", kLeftBox) + box_top("Drive Space", kRightBox));
  const int64_t up = std::max<int64_t>(v.uptime_seconds, 0);
  const std::string cells_right[6] = {
      v.space_known ? format("%6lluM of %6lluM %3d%%", static_cast<unsigned long long>(v.free_mib),
                             static_cast<unsigned long long>(v.total_mib),
                             v.total_mib ? static_cast<int>(v.free_mib * 100 / v.total_mib) : 0)
                    : format("%6lluM of %6lluM %3d%%", 0ULL, 0ULL, 0),
      "",
      format("Users       %8d", v.users),
      format("Online now  %8d", v.online),
      format("Up    %4ldd %02ldh %02ldm", static_cast<long>(up / 86400), static_cast<long>(up / 3600 % 24),
             static_cast<long>(up / 60 % 60)),
      "",
  };
  const bool low = !v.space_known || (v.total_mib && v.free_mib * 100 / v.total_mib < 10);
  for (int i = 0; i < 6; ++i) {
    std::string help = pad_to(" \033[0;37m" + help_line(kHelpPages[v.help_page & 1][i]), kLeftBox - 2);
    const char* colour = i == 0 ? (low ? "\033[1;31m" : "\033[1;32m") : "\033[0;37m";
    line(side() + help + side() + format("%s %-24.24s", colour, cells_right[i].c_str()) + side());
  }
  line(box_bottom("[PgUp] [PgDn] [Esc]", kLeftBox) + box_bottom("", kRightBox));
  int written = 21;

  // Below the boxes, while there is room: the pager, the networks, then what
  // each caller is doing.
  const int last = std::max(v.rows, 22);
  if (v.paging_channel > 0 && written < last - 1) {
    out += format("\33[5;1;31m >>> Channel %d (%s) is paging you - press T to chat <<<\33[0m\33[K\r\n",
                  v.paging_channel, v.paging_handle.c_str());
    ++written;
  }
  for (const WfcNetStatus& n : v.networks) {
    if (n.status.empty() || written >= last - 1) continue;
    out += format("\33[0;32m %-10s\33[0;37m %-64.64s\33[K\r\n", n.name.c_str(), n.status.c_str());
    ++written;
  }
  for (const WfcChannel& ch : v.busy) {
    if (written >= last - 1) break;
    out += format("\33[0;1;37m %2d \33[0;36m%-20.20s \33[0;37m%-.52s\33[K\r\n", ch.channel,
                  wfc_cell_text(ch).c_str(), ch.activity.c_str());
    ++written;
  }
  while (written < last - 1) {
    out += kEol;
    ++written;
  }

  // The last line: date, the board's name in the middle, time.
  // date_long gives "%a %b %d %Y %I:%M %p": "Thu Dec 17, 2026" and " 8:25 AM".
  const std::string stamp = date_long(v.now);
  const std::string date = stamp.size() >= 15 ? stamp.substr(0, 10) + "," + stamp.substr(10, 5) : stamp;
  std::string clock = stamp.size() >= 8 ? stamp.substr(stamp.size() - 8) : std::string();
  if (!clock.empty() && clock[0] == '0') clock[0] = ' ';
  const int name_len = static_cast<int>(std::min<size_t>(v.bbs_name.size(), 40));
  const int name_col = v.bbs_name.size() > 40 ? 19 : (79 - name_len) / 2;
  const int gap1 = std::max(name_col - 1 - static_cast<int>(date.size()), 1);
  const int used = 1 + static_cast<int>(date.size()) + gap1 + name_len;
  const int gap2 = std::max(79 - used - static_cast<int>(clock.size()), 1);
  out += format("\33[0;1;37m %s%*s\33[0;1;36m%.40s", date.c_str(), gap1, "", v.bbs_name.c_str());
  out += format("%*s\33[0;1;37m%s\33[0m", gap2, "", clock.c_str());
  return out;
}

std::string wfc_frame(std::string_view composed, int cols, int rows) {
  const int width = cols > 1 ? cols - 1 : 79;
  const int height = rows > 0 ? rows : 25;
  std::string out = "\033[H";
  int lines = 0;
  size_t pos = 0;
  while (pos <= composed.size() && lines < height) {
    size_t end = composed.find("\r\n", pos);
    std::string_view text = composed.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (lines > 0) out += "\r\n";
    int shown = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\033') {
        size_t j = i + 1;
        if (j < text.size() && text[j] == '[') {
          ++j;
          while (j < text.size() && !(text[j] >= '@' && text[j] <= '~')) ++j;
        }
        const size_t stop = std::min(j, text.size() - 1);
        if (text[stop] != 'J') out.append(text.substr(i, stop - i + 1));
        i = stop;
        continue;
      }
      if (shown < width) {
        out += text[i];
        ++shown;
      }
    }
    ++lines;
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  out += lines < height ? "\033[0m\033[K\r\n\033[J" : "\033[0m\033[K";
  return out;
}

}  // namespace tarq
