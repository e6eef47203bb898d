#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/byte_channel.h"
#include "transfer/file_io.h"

namespace tarq {

// The built-in file transfer protocols over a byte channel. The key selects
// the protocol: "Z" Zmodem, "X" Xmodem (128-byte blocks), "K" Xmodem-1k,
// "Y" Ymodem batch, "G" Ymodem-G (streaming). A transfer lives for one call.

// Where a file stands, for a progress display. Plain values; the engine
// reports, a dialogue may show.
struct TransferProgress {
  std::string_view name;  // the file's name as it travels
  int64_t size = -1;      // -1 when the protocol does not tell
  int64_t bytes = 0;      // sent or received so far
  int file_number = 1;    // 1-based, within the batch
  bool finished = false;  // the last report for this file
  bool ok = false;        // with finished: the file arrived (or was sent) whole
};
using ProgressFn = std::function<void(const TransferProgress&)>;

struct TransferOptions {
  int channel = 0;             // for the system log lines
  ReceiveLimits limits;        // receiving only
  ProgressFn progress;         // may be empty
};

// True for the keys this engine carries.
bool is_transfer_key(char key);

// Sends the files in order (a path that cannot be opened is skipped; "X"
// and "K" send the first path only). *bytes_out receives the sum of the
// sizes of the files sent completely (Zmodem) or of the bytes read from the
// files (Xmodem, Ymodem). Returns the number of files sent.
int transfer_send(ByteChannel& channel, char key, const std::vector<std::string>& paths,
                  const TransferOptions& options, int64_t* bytes_out);

// Receives into folder, at most max_files files. names_out receives the name
// of each file that arrived whole (at most 63 characters). default_name names
// an Xmodem upload ("UPLOAD.DAT" when empty). Returns 0 when at least one
// file arrived whole, else -1. A file that does not arrive whole is removed.
int transfer_receive(ByteChannel& channel, char key, const std::string& folder, int max_files,
                     const std::string& default_name, const TransferOptions& options,
                     std::vector<std::string>* names_out);

}  // namespace tarq
