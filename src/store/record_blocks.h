#pragma once

#include <string_view>
#include <vector>

#include "store/base_record.h"

namespace tarq {

// Walks through a store read this many records at a time: one open and one
// read per block instead of per record, the file lock held per block only.
inline constexpr int kRecordBlock = 256;

// The records at positions first..first+count-1 (fewer when the store ends
// sooner; none when it cannot be read). The view db_read gives, in bulk.
void read_record_block(std::string_view store, int first, int count, std::vector<BaseRecord>& out);

}  // namespace tarq
