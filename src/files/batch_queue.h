#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/context.h"
#include "store/base_record.h"

namespace tarq {

// The files a caller tagged for download, kept for the whole call.
inline constexpr size_t kBatchMax = 50;

struct BatchEntry {
  std::string path;       // the base's Path joined with the file name
  std::string file_name;  // as the entry names it
  int64_t size = 0;       // on disk when tagged
  int base = -1;          // index of the BaseDef
  int position = 0;       // of the entry in the base's store
};

struct FilesState {
  std::vector<BatchEntry> batch;
};

FilesState& files_state(Context& context);
inline std::vector<BatchEntry>& batch_queue(Context& context) { return files_state(context).batch; }

// Why an entry could not be tagged.
enum class TagResult { kTagged, kFull, kAlreadyTagged, kOffline, kMissing, kNotAllowed };

// Adds the entry at (base, position) to the queue, with the checks in order:
// full, already queued, offline, the file missing from the base's folder.
// A base the caller may not read is refused. Plain values; tag_file speaks.
TagResult add_to_batch(Context& context, int base, int position, const BaseRecord& entry);

// Tags and says what happened (the strings of the batch queue); true when tagged.
bool tag_file(Context& context, int base, int position, const BaseRecord& entry);

// Removes entry n (1-based); later entries move up. False when n is outside.
bool remove_from_batch(Context& context, int n);

// The total of the queued sizes.
int64_t batch_total(Context& context);

}  // namespace tarq
