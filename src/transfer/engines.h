#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/link.h"
#include "transfer/transfer.h"

namespace tarq {

// The protocol engines behind transfer_send and transfer_receive, each over
// a link the entry point made. Results as there.

int zmodem_send(Link& link, const std::vector<std::string>& paths, const TransferOptions& options,
                int64_t* bytes_out);
int zmodem_receive(Link& link, const std::string& folder, int max_files, const TransferOptions& options,
                   std::vector<std::string>* names_out);

// key "X", "K", "Y" or "G".
int xmodem_send(Link& link, char key, const std::vector<std::string>& paths, const TransferOptions& options,
                int64_t* bytes_out);
int xmodem_receive(Link& link, char key, const std::string& folder, int max_files,
                   const std::string& default_name, const TransferOptions& options,
                   std::vector<std::string>* names_out);

// Reports where a file stands, when the caller asked for progress.
inline void report(const TransferOptions& options, std::string_view name, int64_t size, int64_t bytes,
                   int file_number, bool finished = false, bool ok = false) {
  if (!options.progress) return;
  TransferProgress p;
  p.name = name;
  p.size = size;
  p.bytes = bytes;
  p.file_number = file_number;
  p.finished = finished;
  p.ok = ok;
  options.progress(p);
}

}  // namespace tarq
