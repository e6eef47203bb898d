#include "session/refusal_log.h"

#include <algorithm>

#include "core/util/strings.h"

namespace tarq {

namespace {
constexpr const char* kOtherAddresses = "other addresses";
}

RefusalLog::RefusalLog(int64_t interval_seconds, size_t max_addresses)
    : interval_(std::max<int64_t>(1, interval_seconds)), max_addresses_(std::max<size_t>(1, max_addresses)) {}

std::string RefusalLog::summary(const Key& key, const Entry& e, int64_t now) {
  return format("Refused %s %lld more time%s in %lld s: %s", key.first.c_str(), static_cast<long long>(e.count),
                e.count == 1 ? "" : "s", static_cast<long long>(std::max<int64_t>(0, now - e.started)),
                key.second.c_str());
}

std::string RefusalLog::refused(const std::string& peer, const std::string& reason, int64_t now) {
  Key key{peer, reason};
  auto it = entries_.find(key);
  if (it == entries_.end() && entries_.size() >= max_addresses_) {
    key.first = kOtherAddresses;
    it = entries_.find(key);
  }
  if (it != entries_.end()) {
    ++it->second.count;
    return "";
  }
  entries_[key] = Entry{now, 0};
  return format("Refused %s: %s", key.first.c_str(), reason.c_str());
}

std::vector<std::string> RefusalLog::due(int64_t now) {
  std::vector<std::string> lines;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (now - e.started < interval_) {
      ++it;
    } else if (e.count > 0) {
      lines.push_back(summary(it->first, e, now));
      e = Entry{now, 0};
      ++it;
    } else {
      it = entries_.erase(it);
    }
  }
  return lines;
}

std::vector<std::string> RefusalLog::flush(int64_t now) {
  std::vector<std::string> lines;
  for (const auto& [key, e] : entries_) {
    if (e.count > 0) lines.push_back(summary(key, e, now));
  }
  entries_.clear();
  return lines;
}

int64_t RefusalLog::next_due(int64_t now) const {
  int64_t next = -1;
  for (const auto& [key, e] : entries_) {
    int64_t wait = std::max<int64_t>(0, e.started + interval_ - now);
    if (next < 0 || wait < next) next = wait;
  }
  return next;
}

}  // namespace tarq
