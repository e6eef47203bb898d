#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "store/base_record.h"

namespace tarq {

// File entries in a file base's record store: one BaseRecord per file, its
// long description as the body. Storage only: plain values in, results out.

inline constexpr size_t kFileTitleMax = 80;       // what a short description holds
inline constexpr size_t kUploadTitleMax = 45;     // what a caller types for one
inline constexpr size_t kFileNameMax = 63;
inline constexpr size_t kLongDescriptionMax = 20 * 82;  // 20 lines of 80 with CR LF

// The configuration of base `base` (an index into cfg().Bases).
inline const BaseDef& file_base_def(int base) { return cfg().Bases[static_cast<size_t>(base)]; }

// An entry's date as file listings show it: MM/DD/YY in local time.
std::string entry_date(int64_t t);

// True when the entry is left out of listings, the master list and the review.
inline bool file_hidden(const BaseRecord& r) { return (r.flags & (kRecordDeleted | kRecordWithheld)) != 0; }

// "%u" up to 9,999 bytes, "%uk" up to 10,239,999, else "%um"; a part of a
// unit counts as a whole one.
std::string format_size(uint64_t bytes);

// Minutes a transfer of that many bytes takes at the estimated rate, + 1.
inline constexpr int64_t kBytesPerMinute = 3686400;
inline int transfer_minutes(int64_t bytes) { return static_cast<int>(bytes / kBytesPerMinute + 1); }

// The indexes of the file bases (topic type "F"), in configuration order.
std::vector<int> file_bases(const Config& c = cfg());

// A name as it may lie in a base folder: a bare name of at most 63
// characters with no path part. "" when the name is unusable.
std::string safe_file_name(std::string_view name);

// True when a live entry of any file base has that name (ignoring case; both
// cut at their last "." when IgnoreExtensions is set), or a live pending
// upload in NEWUPLDS has exactly that name (ignoring case).
bool is_duplicate_file(std::string_view name, const Config& c = cfg());

// What a new entry holds besides the file itself.
struct NewFileEntry {
  std::string name;              // the file's name in `folder`
  std::string description;       // cut to 80
  std::string long_description;  // lines ended by CR LF, may be empty
  std::string uploader;          // handle
  int uploader_number = 0;
  bool pending = false;          // into NEWUPLDS, meant for the base
};

// Appends the entry for folder/name to the base's store, or to NEWUPLDS with
// target_base set when pending. The file's size is measured now (all bits set
// when it cannot be read). The db_append result: the new position, or -1.
int add_file_entry(int base, const std::string& folder, const NewFileEntry& entry, const Config& c = cfg());

// The long description split into display lines: at LF, trailing blanks,
// TABs and CR removed.
std::vector<std::string> description_lines(std::string_view body);

}  // namespace tarq
