#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/context.h"
#include "transfer/byte_channel.h"
#include "transfer/transfer.h"

namespace tarq {

// File transfers over a caller's telnet stream.

// The byte channel of a session: input raw (line ends unchanged; the telnet
// parser already turns IAC IAC into one 255), except that the NUL a telnet
// peer puts after a CR while it has not agreed to BINARY is removed; output
// through put_bytes (255 doubled, the CR rule while binary output is not
// agreed). A lost connection is a gone channel; a forced logoff or system
// shutdown stops the transfer (the session then ends at its next key wait).
// The context must outlive the channel.
ByteChannel session_channel(Context& context);

// Sends the files with the engine of `key` (see transfer.h). At the local
// console nothing is sent and the result is 0. The channel is in binary-
// transfer mode for the engine's run; afterwards the line is given 300 ms
// to settle, input is purged, and the next colour code is sent in full.
int transfer_send(Context& context, char key, const std::vector<std::string>& paths, int64_t* bytes_out,
                  const ProgressFn& progress = {});

// Receives into folder (see transfer.h), with the upload limits of the
// configuration: MaxUploadKB per file and ReserveKB of free space kept. At
// the local console the result is -1.
int transfer_receive(Context& context, char key, const std::string& folder, int max_files,
                     const std::string& default_name, std::vector<std::string>* names_out,
                     const ProgressFn& progress = {});

// Binary-transfer mode (input raw: line ends and NULs unchanged) for as
// long as it lives, also when the session ends in between. For programs
// that speak a transfer protocol over the caller's stream.
class RawInputScope {
 public:
  explicit RawInputScope(Context& context);
  ~RawInputScope();
  RawInputScope(const RawInputScope&) = delete;
  RawInputScope& operator=(const RawInputScope&) = delete;

 private:
  Context& c_;
};

// After a transfer: the peer's last words are let in and dropped (300 ms),
// and the next colour code is sent in full.
void settle_after_transfer(Context& context);

}  // namespace tarq
