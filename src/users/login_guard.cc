#include "users/login_guard.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/platform/clock.h"

namespace tarq {

namespace {

constexpr int64_t kFirstDelayMs = 500;
constexpr int64_t kMaxDelayMs = 30000;
constexpr int64_t kForgetAfterMs = 15 * 60 * 1000;
// Kept at most; past that, entries whose failures are forgotten go first,
// then the oldest.
constexpr size_t kMaxEntries = 8192;

struct Slots {
  std::mutex lock;
  std::condition_variable freed;
  int free = 0;
  bool ready = false;
};

Slots& slots() {
  static Slots* s = new Slots;  // never destroyed: threads may still wait
  return *s;
}

// Failures of one address or account.
struct Record {
  int failures = 0;
  int64_t last_failure_ms = 0;
  int64_t next_turn_ms = 0;  // attempts are spaced from here
};

struct Guard {
  std::mutex lock;
  std::unordered_map<std::string, Record> records;
};

Guard& guard() {
  static Guard* g = new Guard;
  return *g;
}

std::string address_key(std::string_view address) { return "a:" + std::string(address); }
std::string user_key(int user) { return "u:" + std::to_string(user); }

// The record of a key, its failures forgotten when old. Guard locked.
Record& record_of(Guard& g, const std::string& key, int64_t now) {
  if (g.records.size() >= kMaxEntries && !g.records.count(key)) {
    for (auto it = g.records.begin(); it != g.records.end();) {
      if (now - it->second.last_failure_ms > kForgetAfterMs) {
        it = g.records.erase(it);
      } else {
        ++it;
      }
    }
    if (g.records.size() >= kMaxEntries) {
      auto oldest = std::min_element(g.records.begin(), g.records.end(), [](const auto& a, const auto& b) {
        return a.second.last_failure_ms < b.second.last_failure_ms;
      });
      g.records.erase(oldest);
    }
  }
  Record& r = g.records[key];
  if (r.failures > 0 && now - r.last_failure_ms > kForgetAfterMs) r = Record{};
  return r;
}

// Takes the next turn of a record: when it has failures, attempts are at
// least one delay apart.
int64_t take_turn(Record& r, int64_t now) {
  const int64_t turn = std::max(now, r.next_turn_ms);
  r.next_turn_ms = turn + login_failure_delay_ms(r.failures);
  return turn;
}

}  // namespace

int password_check_slots() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

PasswordCheckTurn::PasswordCheckTurn() {
  Slots& s = slots();
  std::unique_lock<std::mutex> lock(s.lock);
  if (!s.ready) {
    s.free = password_check_slots();
    s.ready = true;
  }
  s.freed.wait(lock, [&] { return s.free > 0; });
  --s.free;
}

PasswordCheckTurn::~PasswordCheckTurn() {
  Slots& s = slots();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    ++s.free;
  }
  s.freed.notify_one();
}

int64_t login_failure_delay_ms(int failures) {
  if (failures <= 0) return 0;
  int64_t delay = kFirstDelayMs;
  for (int i = 1; i < failures && delay < kMaxDelayMs; ++i) delay *= 2;
  return std::min(delay, kMaxDelayMs);
}

int64_t login_attempt_turn(std::string_view address, int user) {
  Guard& g = guard();
  const int64_t now = monotonic_ms();
  std::lock_guard<std::mutex> lock(g.lock);
  int64_t turn = take_turn(record_of(g, address_key(address), now), now);
  if (user > 0) turn = std::max(turn, take_turn(record_of(g, user_key(user), now), now));
  return turn;
}

void login_result(std::string_view address, int user, bool ok) {
  Guard& g = guard();
  const int64_t now = monotonic_ms();
  std::lock_guard<std::mutex> lock(g.lock);
  std::string keys[2] = {address_key(address), user > 0 ? user_key(user) : std::string()};
  for (const std::string& key : keys) {
    if (key.empty()) continue;
    if (ok) {
      g.records.erase(key);
      continue;
    }
    Record& r = record_of(g, key, now);
    r.failures = std::min(r.failures + 1, 64);
    r.last_failure_ms = now;
    // The next attempt waits a whole delay from this failure.
    r.next_turn_ms = std::max(r.next_turn_ms, now + login_failure_delay_ms(r.failures));
  }
}

void reset_login_guard() {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.lock);
  g.records.clear();
}

}  // namespace tarq
