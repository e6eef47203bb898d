#include "qwk/message_id_index.h"

#include <algorithm>
#include <vector>

#include "store/base_record.h"
#include "store/store_snapshot.h"

namespace tarq {

uint32_t MessageIdIndex::find(const std::string& store, const std::string& id) {
  auto& ids = load(store);
  auto it = ids.find(id);
  return it == ids.end() ? 0 : it->second;
}

void MessageIdIndex::add(const std::string& store, const std::string& id, uint32_t number) {
  if (!id.empty()) load(store)[id] = number;
}

std::unordered_map<std::string, uint32_t>& MessageIdIndex::load(const std::string& store) {
  auto [it, fresh] = stores_.try_emplace(store);
  if (fresh) {
    StoreSnapshot snap(store);
    const int first = std::max(1, snap.count() - kMessageIdSearchRecords + 1);
    std::vector<BaseRecord> block;
    for (int pos = first; pos <= snap.count(); pos += static_cast<int>(block.size())) {
      if (snap.read(pos, 1024, block) <= 0) break;
      for (const BaseRecord& r : block)
        if (!r.message_id.empty() && !(r.flags & kRecordDeleted)) it->second[r.message_id] = r.number;
    }
  }
  return it->second;
}

}  // namespace tarq
