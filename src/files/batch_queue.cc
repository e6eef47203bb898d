#include "files/batch_queue.h"

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "files/file_entries.h"
#include "session/output.h"
#include "session/show_string.h"
#include "users/access_facts.h"

namespace tarq {

FilesState& files_state(Context& context) { return slot_state(context.slots.files); }

TagResult add_to_batch(Context& c, int base, int position, const BaseRecord& entry) {
  std::vector<BatchEntry>& q = batch_queue(c);
  const Config& conf = cfg();
  if (base < 0 || base >= static_cast<int>(conf.Bases.size()) || base_topic_type(base, conf) != 'F' ||
      !can_read_base(base, access_facts(c.user), conf))
    return TagResult::kNotAllowed;
  if (q.size() >= kBatchMax) return TagResult::kFull;
  for (const BatchEntry& e : q)
    if (e.base == base && e.position == position) return TagResult::kAlreadyTagged;
  if (entry.flags & kRecordOffline) return TagResult::kOffline;
  // The stored name is used only as a bare name inside the base's folder.
  const std::string name = safe_file_name(entry.file_name);
  const std::string& folder = conf.Bases[static_cast<size_t>(base)].Path;
  if (name.empty() || folder.empty()) return TagResult::kMissing;
  std::string path = join_path(folder, name);
  if (auto found = resolve_case(path)) path = *found;
  if (!file_exists(path)) return TagResult::kMissing;
  BatchEntry e;
  e.path = path;
  e.file_name = name;
  e.size = file_length(path);
  e.base = base;
  e.position = position;
  q.push_back(std::move(e));
  return TagResult::kTagged;
}

bool tag_file(Context& c, int base, int position, const BaseRecord& entry) {
  switch (add_to_batch(c, base, position, entry)) {
    case TagResult::kTagged:
      show_string(c, 52, "\0037%s tagged for download.", {batch_queue(c).back().file_name});
      return true;
    case TagResult::kFull:
      show_string(c, 50, "\0036Batch queue full.");
      return false;
    case TagResult::kAlreadyTagged:
      show_string(c, 51, "\0036File already tagged for download.");
      return false;
    case TagResult::kOffline:
      show_string(c, 80, "\0036<OFF-LINE>");
      newline(c);
      return false;
    case TagResult::kMissing:
    case TagResult::kNotAllowed:
      show_string(c, 65, "\0036File missing.");
      return false;
  }
  return false;
}

bool remove_from_batch(Context& c, int n) {
  std::vector<BatchEntry>& q = batch_queue(c);
  if (n < 1 || n > static_cast<int>(q.size())) return false;
  q.erase(q.begin() + (n - 1));
  return true;
}

int64_t batch_total(Context& c) {
  int64_t total = 0;
  for (const BatchEntry& e : batch_queue(c)) total += e.size;
  return total;
}

}  // namespace tarq
