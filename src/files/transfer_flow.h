#pragma once

#include <string>
#include <vector>

#include "session/context.h"

namespace tarq {

// Moving files to and from a caller: the operations the file bases, email
// attachments, the editors and later QWK packets use.

// Asks for a protocol and sends the files. `sent_paths` (may be null)
// receives the paths of the files that went across whole, in order. Returns
// how many did; 0 when the caller quit at the protocol prompt.
int send_files(Context& context, const std::vector<std::string>& paths, std::vector<std::string>* sent_paths = nullptr);

// send_files for a remote caller; at the local console tells where the first
// file is and counts them all as sent.
int download_files(Context& context, const std::vector<std::string>& paths,
                   std::vector<std::string>* sent_paths = nullptr);

// Asks for a protocol (and a file name for single-file protocols) and
// receives at most max_files files into folder (created when missing).
// names_out gets the bare names of the files that arrived whole. 0 on
// success, -1 when nothing arrived or the caller quit. At the local console
// the sysop names a file to copy in instead.
int receive_files(Context& context, const std::string& folder, std::vector<std::string>& names_out, int max_files);

// The channel's upload work folder (Temp/UPLn), created and emptied: files
// left by an earlier upload never pass for new ones. "" when it cannot be made.
std::string fresh_upload_folder(Context& context);

}  // namespace tarq
