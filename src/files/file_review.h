#pragma once

#include <string>
#include <vector>

#include "session/context.h"

namespace tarq {

// One-file review, the most-downloaded list, the master list and the
// sysop's review of pending uploads.

struct TopDownload {
  unsigned counter = 0;
  int base = -1;
  std::string file_name;
  std::string title;  // first 47 characters
};

// The at most `limit` most downloaded live entries of the bases, highest
// count first; among equal counts the one found first stays first.
std::vector<TopDownload> top_downloads(const std::vector<int>& bases, size_t limit);

// Writes the master list of the bases (live, shown entries) to path. 0, or -1
// when the file cannot be written.
int write_master_list(const std::string& path, const std::vector<int>& bases, const std::string& bbs_name);

// Moves a base folder's file to another base's folder without replacing
// anything there. 0, or -1 (nothing moved).
int move_base_file(const std::string& from_folder, const std::string& name, const std::string& to_folder);

void review_files(Context& context);    // reviewfile
void show_top_downloads(Context& context);  // topdownloads
void download_master_list(Context& context);  // dlmasterlist
void review_uploads(Context& context);  // reviewuploads

}  // namespace tarq
