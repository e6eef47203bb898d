#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tarq {

// The message identifiers of a base's last records, read once per store and
// kept for one import, with what that import adds: how a reply arriving in a
// packet finds the message it answers. Only the newest kMessageIdSearchRecords
// records of a store are searched, so an old message is not looked for.
class MessageIdIndex {
 public:
  static constexpr int kMessageIdSearchRecords = 3000;

  // The message number `id` has in `store`; 0 when it is not among them.
  uint32_t find(const std::string& store, const std::string& id);
  // Records a message the import itself posted (an empty id is ignored).
  void add(const std::string& store, const std::string& id, uint32_t number);

 private:
  std::unordered_map<std::string, uint32_t>& load(const std::string& store);
  std::unordered_map<std::string, std::unordered_map<std::string, uint32_t>> stores_;
};

}  // namespace tarq
