#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarq {

// Keeps refused connections from flooding BBS.LOG: a caller that connects
// and closes in a loop would otherwise write a line per attempt. Per address
// and reason, the first refusal is logged in full; the refusals that follow
// within the interval are counted and summarised in one line when it ends,
// and the interval starts again while they go on. An address quiet for a
// whole interval is forgotten, so its next refusal is logged in full again.
//
// Plain values in, lines out: the listener writes them and keeps the time.
class RefusalLog {
 public:
  static constexpr int64_t kIntervalSeconds = 60;
  // Addresses tracked at once; refusals from further ones are counted
  // together under "other addresses", so a spread-out flood cannot grow the
  // table without bound.
  static constexpr size_t kMaxAddresses = 1024;

  explicit RefusalLog(int64_t interval_seconds = kIntervalSeconds, size_t max_addresses = kMaxAddresses);

  // A refusal of `peer` for `reason` at `now` (seconds). The line to log now,
  // or "" when it is counted for the summary.
  std::string refused(const std::string& peer, const std::string& reason, int64_t now);

  // The summary lines of intervals ended by `now`.
  std::vector<std::string> due(int64_t now);
  // Every pending summary, whether its interval has ended or not (at
  // shutdown); everything is forgotten after.
  std::vector<std::string> flush(int64_t now);

  // Seconds from `now` until the next summary is due (0 when one is due
  // already), or -1 when nothing waits.
  int64_t next_due(int64_t now) const;

 private:
  struct Entry {
    int64_t started = 0;  // when the current interval began
    int64_t count = 0;    // refusals in it not yet logged
  };
  using Key = std::pair<std::string, std::string>;  // address, reason
  static std::string summary(const Key& key, const Entry& e, int64_t now);

  int64_t interval_;
  size_t max_addresses_;
  std::map<Key, Entry> entries_;
};

}  // namespace tarq
