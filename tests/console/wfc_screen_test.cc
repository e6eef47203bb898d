#include "console/wfc_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

// The lines of a composed screen or a frame.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t end = s.find("\r\n", pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 2;
  }
}

// The text of a line with the escape sequences left out.
std::string plain(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\033') {
      ++i;
      if (i < s.size() && s[i] == '[')
        while (++i < s.size() && !(s[i] >= '@' && s[i] <= '~')) {
        }
      continue;
    }
    out += s[i];
  }
  return out;
}

WfcView four_nodes() {
  WfcView v;
  v.bbs_name = "Owl Roost";
  v.port = 2323;
  v.nodes = 4;
  for (int ch = 0; ch < kWfcCells; ++ch) {
    v.cells[ch].channel = ch;
    v.cells[ch].set_up = ch <= 4;
  }
  v.cells[1].in_use = v.cells[1].logged_on = true;
  v.cells[1].handle = "Mira Lune";
  v.cells[1].activity = "MAIN Menu";
  v.cells[2].in_use = true;  // not logged on yet
  v.cells[3].in_use = v.cells[3].logged_on = v.cells[3].in_door = true;
  v.cells[3].handle = "Odo";
  v.busy = {v.cells[1], v.cells[2], v.cells[3]};
  v.totals[kStatLogons] = 42;
  v.today[kStatLogons] = 7;
  v.now = 1800000000;
  return v;
}

// The 20-column field after a channel's number, as shown.
std::string cell_of(const std::string& screen, int channel) {
  const std::vector<std::string> lines = lines_of(screen);
  const int row = 3 + channel % 9;
  const std::string text = plain(lines[static_cast<size_t>(row)]);
  const size_t start = channel < 9 ? 2 : 26;  // side, blank, then "nn "
  return text.substr(start + 3, 20);
}

TEST(WfcScreen, ChannelCellsShowWaitingInUseAndNotSetUp) {
  const std::string screen = wfc_compose(four_nodes());
  const std::string block(20, '\xDB');
  struct Case {
    int channel;
    std::string shown;
  } cases[] = {{0, block},
               {1, "Mira Lune           "},
               {2, "logging in          "},
               {3, "Odo (door)          "},
               {4, block},
               {5, block},
               {17, block}};
  for (const Case& c : cases) EXPECT_EQ(cell_of(screen, c.channel), c.shown) << c.channel;
  // Waiting cells are green, cells beyond Nodes red.
  const std::vector<std::string> lines = lines_of(screen);
  EXPECT_NE(lines[3 + 4].find("\033[0;32m" + block), std::string::npos);
  EXPECT_NE(lines[3 + 5].find("\033[0;31m" + block), std::string::npos);
}

TEST(WfcScreen, EveryLineFitsAndTheLastShowsTheBoard) {
  WfcView v = four_nodes();
  const std::string screen = wfc_compose(v);
  const std::vector<std::string> lines = lines_of(screen);
  ASSERT_EQ(lines.size(), 25u);
  for (const std::string& l : lines) EXPECT_LE(wfc_visible_width(l), 79) << plain(l);
  EXPECT_NE(plain(lines[0]).find("Telnet :2323  4 ch"), std::string::npos);
  EXPECT_NE(plain(lines[4]).find("Calls         42      7"), std::string::npos);
  EXPECT_NE(plain(lines[24]).find("Owl Roost"), std::string::npos);
  EXPECT_EQ(wfc_visible_width(lines[24]), 79);
  // What the callers do, below the boxes.
  EXPECT_NE(plain(lines[21]).find(" 1 Mira Lune            MAIN Menu"), std::string::npos);
  EXPECT_NE(plain(lines[22]).find("logging in"), std::string::npos);
}

TEST(WfcScreen, PagerLineAndHelpPages) {
  WfcView v = four_nodes();
  v.paging_channel = 1;
  v.paging_handle = "Mira Lune";
  v.help_page = 1;
  const std::vector<std::string> lines = lines_of(wfc_compose(v));
  EXPECT_EQ(plain(lines[21]), " >>> Channel 1 (Mira Lune) is paging you - press T to chat <<<");
  EXPECT_NE(plain(lines[14]).find("[B] Broadcast"), std::string::npos);
}

TEST(WfcFrame, CutsToTheConsoleAndDropsClears) {
  const std::string composed = std::string(100, 'x') + "\033[2J\033[K\r\nsecond\033[K\r\nthird";
  struct Case {
    int cols, rows;
    std::vector<std::string> shown;
    const char* tail;
  } cases[] = {
      {40, 25, {std::string(39, 'x'), "second", "third"}, "\033[0m\033[K\r\n\033[J"},
      {0, 2, {std::string(79, 'x'), "second"}, "\033[0m\033[K"},  // no width known: 79
  };
  for (const Case& c : cases) {
    const std::string frame = wfc_frame(composed, c.cols, c.rows);
    ASSERT_EQ(frame.rfind("\033[H", 0), 0u);
    EXPECT_EQ(frame.find("\033[2J"), std::string::npos);
    EXPECT_EQ(frame.substr(frame.size() - std::string(c.tail).size()), c.tail);
    std::vector<std::string> lines = lines_of(frame.substr(3, frame.size() - 3 - std::string(c.tail).size()));
    ASSERT_EQ(lines.size(), c.shown.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(plain(lines[i]), c.shown[i]);
  }
}

}  // namespace
}  // namespace tarq
