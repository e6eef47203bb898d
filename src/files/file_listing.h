#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/context.h"
#include "store/base_record.h"
#include "store/store_snapshot.h"

namespace tarq {

// The file listings: one engine behind listfiles, searchall, findfiles and
// newfiles, with page prompts where a caller tags files by number.

// Which entries a listing shows; `store` is the base's store as the listing
// reads it, for a test that needs the long description.
using FileMatch = std::function<bool(const StoreSnapshot& store, const BaseRecord& entry)>;

// The match tests of the listing commands, plain functions of an entry.
FileMatch mask_match(std::string mask);             // file_name matches the wild-card mask
FileMatch text_match(std::string text);             // name, title or long description holds text
FileMatch newer_match(int64_t cut_off);             // posted at or after the cut-off

// The positions of a store in listing order: 1..count, or sorted by file
// name ignoring case (stable) when alphabetical.
std::vector<int> listing_order(const StoreSnapshot& store, bool alphabetical);

// "Scan all topic areas?": the readable file bases, all of them or those of
// the current topic.
std::vector<int> choose_scan_bases(Context& context);

// Lists the bases with the match test; progress names each base as it starts.
void list_files(Context& context, const std::vector<int>& bases, const FileMatch& match, bool progress);

// The menu operations.
void list_current_files(Context& context);  // listfiles
void search_all_files(Context& context);    // searchall
void find_files(Context& context);          // findfiles
void new_files_scan(Context& context);      // newfiles
void set_new_files_scan(Context& context);  // setnewfilesscan

// The current base when it is a file base the caller may read, else -1
// after "Select a file area first.".
int current_file_base(Context& context);

}  // namespace tarq
