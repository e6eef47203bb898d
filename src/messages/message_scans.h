#pragma once

#include <cstdint>

#include "session/context.h"

namespace tarq {

// The reading commands: the new-message scan over the bases, the header scan
// and in-order reading of the current base, and the quick-scan selection.

// New messages the caller may see in a base, encoded first * 10000 +
// min(count, 9999) with first the lowest such position; 0 when none. Computed
// in 64 bits: positions above 214748 do not overflow.
int64_t count_new_messages(Context& context, int base, bool personal_only);

// readnewmsg (personal_only false) and readnewpersonalmsg (true).
void new_message_scan(Context& context, bool personal_only);

// scanmsg: pages of headers of the current base, from after the caller's
// last-read message.
void scan_messages(Context& context);

// readseqmsg: read the current base from a chosen position, or search it.
void read_sequential(Context& context);

// setquickscan: which bases of the current topic the new scan takes.
void set_quick_scan(Context& context);

}  // namespace tarq
