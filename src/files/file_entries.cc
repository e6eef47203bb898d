#include "files/file_entries.h"

#include <ctime>

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"

namespace tarq {

std::string entry_date(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  localtime_r(&tt, &tm);
  return format("%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
}

std::string format_size(uint64_t bytes) {
  if (bytes <= 9999) return format("%llu", static_cast<unsigned long long>(bytes));
  if (bytes <= 10239999) return format("%lluk", static_cast<unsigned long long>((bytes + 1023) / 1024));
  return format("%llum", static_cast<unsigned long long>((bytes + 1048575) / 1048576));
}

std::vector<int> file_bases(const Config& c) {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(c.Bases.size()); ++i)
    if (base_topic_type(i, c) == 'F') out.push_back(i);
  return out;
}

std::string safe_file_name(std::string_view name) {
  std::string bare = bare_file_name(name);
  if (bare.size() > kFileNameMax) bare.resize(kFileNameMax);
  while (!bare.empty() && (bare.back() == ' ' || bare.back() == '.')) bare.pop_back();
  if (bare.empty() || bare == "." || bare == "..") return {};
  // bare_file_name keeps only the part after the last separator; make sure.
  if (bare.find('/') != std::string::npos || bare.find('\\') != std::string::npos) return {};
  return bare;
}

namespace {

std::string_view stem(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Walks every record of a store; `visit` returns true to stop.
template <class Visit>
bool walk_store(std::string_view store, Visit visit) {
  return StoreSnapshot(store).each(visit);
}

}  // namespace

bool is_duplicate_file(std::string_view name, const Config& c) {
  std::string wanted(name.substr(0, kFileNameMax));
  std::string_view key = c.IgnoreExtensions ? stem(wanted) : std::string_view(wanted);
  for (int b : file_bases(c)) {
    bool found = walk_store(c.Bases[static_cast<size_t>(b)].File, [&](int, const BaseRecord& r) {
      if (r.flags & kRecordDeleted) return false;
      std::string_view have = r.file_name;
      if (c.IgnoreExtensions) have = stem(have);
      return equals_nocase(have, key);
    });
    if (found) return true;
  }
  return walk_store(kNewUploadsStore, [&](int, const BaseRecord& r) {
    return !(r.flags & kRecordDeleted) && equals_nocase(r.file_name, wanted);
  });
}

int add_file_entry(int base, const std::string& folder, const NewFileEntry& entry, const Config& c) {
  if (base < 0 || base >= static_cast<int>(c.Bases.size())) return -1;
  const BaseDef& def = c.Bases[static_cast<size_t>(base)];
  BaseRecord r;
  r.file_name = clip(entry.name, kFileNameMax);
  r.title = clip(entry.description, kFileTitleMax);
  r.from_name = entry.uploader;
  r.from_user = entry.uploader_number;
  const int64_t size = file_length(join_path(folder, entry.name));
  r.file_size = size < 0 ? 0xffffffffu : size > 0xfffffffe ? 0xfffffffeu : static_cast<uint32_t>(size);
  std::string_view store = def.File;
  if (entry.pending) {
    r.target_base = def.File;
    store = kNewUploadsStore;
  }
  return db_append(store, r, entry.long_description);
}

std::vector<std::string> description_lines(std::string_view body) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace tarq
