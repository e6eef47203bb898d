#pragma once

#include <functional>

#include "transfer/byte_channel.h"

namespace tarq {

// A byte channel over descriptors: one socket (in_fd == out_fd) or a pair of
// pipes such as a program's standard input and output. Writes go out at
// once; a peer that reads nothing for 60 s counts as gone. `stop` (may be
// empty) is the cancel check. The descriptors stay open and owned by the
// caller, and must outlive the channel.
ByteChannel fd_channel(int in_fd, int out_fd, std::function<bool()> stop = {});

}  // namespace tarq
