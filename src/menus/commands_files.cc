#include <array>

#include "files/downloads.h"
#include "files/file_listing.h"
#include "files/file_review.h"
#include "files/uploads.h"
#include "menus/command_table.h"

// File base commands: listings, review, transfers and the upload review.
namespace tarq {

namespace {

template <void (*F)(Context&)>
void run(Context& c, std::string_view) {
  F(c);
}

constexpr std::array kFileCommands{
    CommandRow{"listfiles", run<list_current_files>},
    CommandRow{"searchall", run<search_all_files>},
    CommandRow{"newfiles", run<new_files_scan>},
    CommandRow{"findfiles", run<find_files>},
    CommandRow{"downloadfile", run<download_file>},
    CommandRow{"remoteupload", run<remote_upload>},
    CommandRow{"topdownloads", run<show_top_downloads>},
    CommandRow{"reviewfile", run<review_files>},
    CommandRow{"ratio", run<show_ratio>},
    CommandRow{"dlmasterlist", run<download_master_list>},
    CommandRow{"setnewfilesscan", run<set_new_files_scan>},
    CommandRow{"sysopupload", run<sysop_upload>},
    CommandRow{"reviewuploads", run<review_uploads>},
    CommandRow{"batch", run<batch_menu>},
};

}  // namespace

std::span<const CommandRow> file_commands() { return kFileCommands; }

}  // namespace tarq
