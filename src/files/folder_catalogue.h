#pragma once

#include <string>
#include <string_view>

#include "core/config/config.h"

namespace tarq {

// Lists the files lying in a base's folder that no base lists yet, without a
// caller (a new board's starter area). Descriptions come from the archive's
// FILE_ID.DIZ or DESC.SDI, else from a FILES.BBS line "NAME description" in
// the folder; a file with neither is left unlisted. The number listed.
int catalogue_base_folder(int base, const std::string& uploader, int uploader_number, const Config& c = cfg());

// The description FILES.BBS text gives a name ("" when none).
std::string files_bbs_description(std::string_view files_bbs, std::string_view name);

}  // namespace tarq
