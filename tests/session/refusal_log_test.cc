#include "session/refusal_log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

// A timeline of refusals and clock ticks with the lines each must give.
struct Step {
  int64_t at;
  const char* peer;  // nullptr: only the clock moves (due is asked)
  Lines lines;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  Lines flushed;  // at 10 s after the last step, as at shutdown
};

TEST(RefusalLog, FirstInFullThenOneSummaryPerInterval) {
  const char* full = "Refused 10.0.0.1: no free channel";
  const Case cases[] = {
      {"a lone refusal is one line, nothing follows",
       {{0, "10.0.0.1", {full}}, {60, nullptr, {}}, {200, nullptr, {}}},
       {}},
      {"a flood: one line, then a count per interval while it lasts",
       {{0, "10.0.0.1", {full}}, {1, "10.0.0.1", {}}, {59, "10.0.0.1", {}}, {60, nullptr,
        {"Refused 10.0.0.1 2 more times in 60 s: no free channel"}},
        {70, "10.0.0.1", {}}, {119, nullptr, {}}, {120, nullptr,
        {"Refused 10.0.0.1 1 more time in 60 s: no free channel"}}},
       {}},
      {"quiet for an interval: the next refusal is logged in full again",
       {{0, "10.0.0.1", {full}}, {5, "10.0.0.1", {}}, {60, nullptr,
        {"Refused 10.0.0.1 1 more time in 60 s: no free channel"}},
        {120, nullptr, {}}, {130, "10.0.0.1", {full}}},
       {}},
      {"addresses are counted apart",
       {{0, "10.0.0.1", {full}}, {1, "10.0.0.2", {"Refused 10.0.0.2: no free channel"}},
        {2, "10.0.0.2", {}}, {3, "10.0.0.2", {}}},
       {"Refused 10.0.0.2 2 more times in 12 s: no free channel"}},
      {"shutdown writes what is counted so far",
       {{0, "10.0.0.1", {full}}, {10, "10.0.0.1", {}}},
       {"Refused 10.0.0.1 1 more time in 20 s: no free channel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefusalLog log(60);
    for (const Step& s : c.steps) {
      Lines got;
      if (s.peer) {
        std::string line = log.refused(s.peer, "no free channel", s.at);
        if (!line.empty()) got.push_back(line);
      } else {
        got = log.due(s.at);
      }
      EXPECT_EQ(got, s.lines) << "at " << s.at;
    }
    EXPECT_EQ(log.flush(c.steps.back().at + 10), c.flushed);
  }
}

TEST(RefusalLog, ReasonsAreCountedApartAndTheWaitIsKnown) {
  RefusalLog log(60);
  EXPECT_EQ(log.next_due(0), -1);
  EXPECT_EQ(log.refused("::1", "no free channel", 100), "Refused ::1: no free channel");
  EXPECT_EQ(log.refused("::1", "too many connections from the address", 110),
            "Refused ::1: too many connections from the address");
  EXPECT_EQ(log.next_due(130), 30);
  EXPECT_EQ(log.next_due(500), 0);
  EXPECT_EQ(log.due(160), Lines{});  // the first interval ended quietly: forgotten
  EXPECT_EQ(log.next_due(160), 10);
  EXPECT_EQ(log.due(170), Lines{});
  EXPECT_EQ(log.next_due(170), -1);
}

// A flood spread over many addresses cannot grow the table: beyond its size
// the refusals are counted together.
TEST(RefusalLog, AddressesBeyondTheTableAreCountedTogether) {
  RefusalLog log(60, 2);
  EXPECT_EQ(log.refused("10.0.0.1", "no free channel", 0), "Refused 10.0.0.1: no free channel");
  EXPECT_EQ(log.refused("10.0.0.2", "no free channel", 0), "Refused 10.0.0.2: no free channel");
  EXPECT_EQ(log.refused("10.0.0.3", "no free channel", 0), "Refused other addresses: no free channel");
  for (int i = 4; i < 1000; ++i) EXPECT_EQ(log.refused("10.0.3." + std::to_string(i), "no free channel", 1), "");
  EXPECT_EQ(log.due(60), (Lines{"Refused other addresses 996 more times in 60 s: no free channel"}));
}

}  // namespace
}  // namespace tarq
