#pragma once

#include <string>
#include <string_view>

#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// Transfer protocols: the caller's choice, remembered per channel, and
// external protocol programs.

// The caller picks from the download (upload false) or upload table; batch
// only offers only batch protocols. The 1-based index into the table, or 0
// when the caller quit.
int choose_protocol(Context& context, bool upload, bool batch_only);

// The protocol of a table by 1-based index.
const ProtocolDef& protocol_at(bool upload, int index);

// The command of an external protocol with its codes replaced: %1 "0", %2
// "115200", %3 the file argument, %8 the channel, %9 the folder argument,
// %C and %H "%H" (no handle is passed: the program talks through a relay),
// a "%" at the end "%", any other %x unchanged. The file and folder
// arguments are shell-quoted, so a name a caller chose stays one word. The
// result is not cut: "" when it would exceed kProtocolCommandMax (the run is
// refused rather than started with half a path).
inline constexpr size_t kProtocolCommandMax = 4096;
std::string expand_protocol_command(std::string_view command, std::string_view file, std::string_view folder,
                                    int channel);

// Runs an external protocol program in `folder` through the door runner
// (services().run_protocol_program): its standard input and output are
// relayed to the caller as raw bytes, so programs that speak on their
// standard streams (sz/rz and the like) work as they are. Its exit code, or
// -1 when it could not be started.
int run_external_protocol(Context& context, const ProtocolDef& protocol, const std::string& file,
                          const std::string& folder);

}  // namespace tarq
